#pragma once

namespace sorvane::server {

// The "result" member of every reply. 1 is success; the app passes any other value on to the
// screen that asked, and treats -100 from a purchase as a shortage of coins.
enum ResultCode : int {
    kResultOk = 1,
    kResultMalformedBody = -1,        // a pair without "=", an empty pair, a bad or repeated name
    kResultMissingParameter = -2,     // a required parameter is absent or empty
    kResultUndecodableParameter = -3, // not base64 of the shared alphabet, or not a usable text
    kResultUnknownMember = -4,        // purchase or credit for a member never seen by MemberInfo
    kResultNotANumber = -5,   // "Type" or the decoded "Coin" is not a decimal, or the amount is not positive
    kResultUnknownType = -6,  // "Type" is not one of the eight paid items
    kResultBalanceLimit = -7, // the credit would take the balance past 2147483647
    kResultNotEnoughCoins = -100, // the purchase needs 100 coins
    kResultNoSuchEndpoint = -404, // with HTTP 404 (also a missing file)
    kResultBodyTooLarge = -413,   // with HTTP 413
    kResultInternalError = -500,  // with HTTP 500: the store failed; nothing was changed
    kResultOutcomeUnknown = -503, // with HTTP 503: the store did not tell whether the change was made
};

} // namespace sorvane::server
