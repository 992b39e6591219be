package org.sorvane.test;

/**
 * A host that lacks part of the bridge: no JniAndroidInit, and two methods whose signatures
 * differ from the ones the native core looks up.
 */
public final class PartialHost {
    public static int calls = 0;

    private PartialHost() {}

    public static boolean JniVibrate() { calls++; return true; }          // looked up as ()V
    public static void JniShowAdBanner(int show) { calls++; }            // looked up as (Z)V
    public static String JniGetMemberID(int which) { calls++; return "x"; } // looked up as ()Ljava/lang/String;
    public static void JniShowToast(String text) { calls++; }            // present and right
}
