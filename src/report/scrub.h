#pragma once
// Removes personal data from every text that leaves the machine in a problem
// report: user folders, e-mail addresses, secrets after keywords and keys,
// extra words (the account token), the login name, and network and account
// identifiers.
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// The markers that take the place of removed data.
inline constexpr std::string_view kScrubHome = "~";
inline constexpr std::string_view kScrubEmail = "[email]";
inline constexpr std::string_view kScrubRemoved = "[removido]";
inline constexpr std::string_view kScrubUser = "[usuario]";
inline constexpr std::string_view kScrubIp = "[ip]";

// The passes, in a fixed order, each over the output of the one before.
// Logs write paths and secrets plain, JSON-escaped ("C:\\Users\\Ana") and
// URL-encoded ("C%3A%5CUsers%5CAna"); every pass knows those forms.
// \Users\NAME, /home/NAME or \Documents and Settings\NAME (either slash,
//    any letter case, a network share's "Users$" and "\\SERVER" too, with a
//    drive prefix such as C: before it) becomes "~"; a name with blanks is
//    taken whole (up to a slash, a closing quote, the end of its line, or as
//    the environment knows it);
// e-mail addresses (letters of any script before the at sign, "%40")
//    become "[email]";
// the value after "bearer", "basic" (a credential), "token=", "token: ",
//    "senha=", "password=" and "authorization: " (any letter case), and the
//    value of a secret key (token, password, pwd, passwd, api_key, secret,
//    cookie, session and their kin; "key=value", "key: value", quoted or
//    JSON) becomes "[removido]";
// every extra word of at least 8 bytes, in any letter case, also
//    URL-encoded or JSON-escaped, becomes "[removido]";
// the login name (the first set of USER, USERNAME, LOGNAME; at least 3
//    characters; not steamuser, root or user in any case), in any letter
//    case and form, as a word of its own, becomes "[usuario]";
// then IPv6 addresses become "[ip]" (not "::1"), MAC addresses, Steam IDs and
// Windows account SIDs "[removido]";
// IPv4 addresses become "[ip]", except loopback, 0.0.0.0 and the maker's
//    own network (the first three numbers of the server's address); a
//    number with a leading zero ("8.03.1.2") is a version, not an address.
// Each pass is one walk over the text. Never fails; any thread (it only
// reads the environment).
std::string scrub_personal_data(std::string_view text, const std::vector<std::string>& extra_words);

}  // namespace tl
