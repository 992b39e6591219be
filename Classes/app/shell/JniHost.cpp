/*
 * Carries out a host call over JNI, in one pass from lookup to cleanup. The arguments are packed
 * into jvalue slots, the result kind picks the matching static call, and a returned string is
 * copied into the outcome before its reference goes. When the lookup fails, the outcome comes back
 * untouched, with called still false.
 */
#include "app/shell/HostCall.h"

#include "se/platform/jni/JniHelper.h"

namespace hostcall {
namespace {

class JniHost final : public Host {
public:
    Outcome call(const char* method, const char* signature, Result result,
                 const std::vector<Arg>& args) override;
};

} // namespace

Host& jniHost() {
    static JniHost host;
    return host;
}

Outcome JniHost::call(const char* method, const char* signature, Result result,
                      const std::vector<Arg>& args) {
    Outcome out;
    se::JniMethodInfo info;
    if (!se::JniHelper::getStaticMethodInfo(info, se::JniHelper::getHostClassName().c_str(), method,
                                            signature))
        return out;
    JNIEnv* env = info.env;

    // One slot per argument, in order. The call reads each slot by the type in the signature, so
    // "(Z)V" needs the z member filled and "(I)V" the i member.
    std::vector<jvalue> values(args.size());
    std::vector<jstring> strings;
    for (size_t i = 0; i < args.size(); ++i) {
        switch (args[i].kind) {
        case Arg::Kind::Int:
            values[i].i = args[i].i;
            break;
        case Arg::Kind::Bool:
            values[i].z = args[i].b ? JNI_TRUE : JNI_FALSE;
            break;
        case Arg::Kind::String:
            values[i].l = se::JniHelper::newStringUTF(env, args[i].s);
            strings.push_back(static_cast<jstring>(values[i].l));
            break;
        }
    }

    out.called = true;
    switch (result) {
    case Result::Void:
        env->CallStaticVoidMethodA(info.classID, info.methodID, values.data());
        break;
    case Result::Bool:
        out.boolValue = env->CallStaticBooleanMethodA(info.classID, info.methodID, values.data()) == JNI_TRUE;
        break;
    case Result::String: {
        auto text =
            static_cast<jstring>(env->CallStaticObjectMethodA(info.classID, info.methodID, values.data()));
        // A null string still counts as called and leaves stringValue empty.
        if (text) {
            out.stringValue = se::JniHelper::jstringToUTF8(env, text);
            env->DeleteLocalRef(text);
        }
        break;
    }
    }

    // DeleteLocalRef is allowed while a Java exception is pending, so this cleanup also works
    // after a host method that threw.
    for (jstring s : strings) {
        if (s)
            env->DeleteLocalRef(s);
    }
    env->DeleteLocalRef(info.classID);
    return out;
}

} // namespace hostcall
