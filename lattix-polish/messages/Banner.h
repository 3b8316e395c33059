// The start and end banners an optimiser session sends when it is created and deleted.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct PolishSession;

namespace polish {

/// One banner: product and version texts, the modules in use and the two composed texts.
/// Texts given are kept cut at 1024 characters; composed texts hold at most 1023.
struct Banner {
    std::string product;
    std::string version;
    std::string build_date;            ///< empty: the library's own build date and time
    std::string rights;                ///< shown in parentheses after the product; may be empty
    std::vector<std::string> modules;  ///< listed under "using modules: "
    int mode = 2;                      ///< 0 no banner, 1 and 2 the same banners
    std::unique_ptr<std::string> start_text;  ///< composed on first request
    std::unique_ptr<std::string> end_text;
};

/// Rights text and closing line of this library's banners.
constexpr const char* BANNER_RIGHTS = "surface mesh optimiser";
constexpr const char* BANNER_CLOSING = "Remeshing and optimisation of triangulated surfaces";

/// A new banner (null when memory is short). The core library's version text becomes its
/// one module when the core gives one.
std::unique_ptr<Banner> banner_new(const char* product, const char* version, const char* build_date,
                                   const char* rights);
/// 0, or -1 for a null banner.
int banner_set_mode(Banner* banner, int mode);
/// The composed texts (null for a null banner); empty in mode 0.
const char* banner_start_text(Banner* banner);
const char* banner_end_text(Banner* banner);

/// The start banner at the local time `when` (null: no date or time) on the system `os`.
std::string compose_start_banner(const Banner& banner, const std::tm* when, const std::string& os);
std::string compose_end_banner(const Banner& banner);

/// The running system: kernel name, release and machine, and the word size.
std::string os_description();

/// Sends the start (or end) banner of the live session's library to session when its mode
/// asks for one. Never fails: a banner that cannot be made is not sent.
void send_session_banner(PolishSession* session, bool start);

}  // namespace polish
