#pragma once
// Removes personal data from every text that leaves the machine in a problem
// report: user folders, e-mail addresses, values after secret keywords, extra
// words (the account token), the login name and IPv4 addresses.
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

// Six passes in a fixed order, each over the output of the one before:
// 1. \Users\NAME or /home/NAME (either slash, any letter case, with a drive
//    prefix such as C: before it) becomes "~";
// 2. e-mail addresses become "[email]";
// 3. the value after "bearer ", "token=", "token: ", "senha=", "password=" and
//    "authorization: " (any letter case) becomes "[removido]";
// 4. every extra word of at least 8 bytes becomes "[removido]";
// 5. the login name (the first set of USER, USERNAME, LOGNAME; at least 3
//    characters; not steamuser, root or user) becomes "[usuario]";
// 6. IPv4 addresses become "[ip]", except loopback, 0.0.0.0 and the maker's
//    own network (the first three numbers of the server's address).
// Never fails; any thread (it only reads the environment).
std::string scrub_personal_data(std::string_view text, const std::vector<std::string>& extra_words);

}  // namespace tl
