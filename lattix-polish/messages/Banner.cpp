// Composition of the session banners.
#include "messages/Banner.h"

#include <sys/utsname.h>

#include <new>

#include "api/Session.h"
#include "lattix/core.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Composes the texts that open and close an optimiser session and sends them as information
// messages. send_session_banner builds a short-lived Banner, gives it the session's banner mode,
// asks for one of the two texts and passes it to emit_message with number 0. Each text is composed
// on its first request and then cached in the Banner, so mode, modules and rights must be in place
// before that request. Memory shortage while a banner or its text is made ends in a null pointer,
// and the banner is then dropped without a message.
constexpr std::size_t TEXT_LIMIT = 1024;    // texts given are cut here
constexpr std::size_t BANNER_LIMIT = 1023;  // composed texts hold at most this
constexpr int BANNER_WIDTH = 84;

// The build platform tag shown in the end banner.
#if defined(__x86_64__)
constexpr const char* PLATFORM_TAG = "Linux x86-64";
#elif defined(__aarch64__)
constexpr const char* PLATFORM_TAG = "Linux arm64";
#else
constexpr const char* PLATFORM_TAG = "Linux";
#endif

// Null becomes an empty string, which lets send_session_banner pass no build date.
std::string cut(const char* text) {
    if (text == nullptr) return std::string();
    std::string s(text);
    if (s.size() > TEXT_LIMIT) s.resize(TEXT_LIMIT);
    return s;
}

// A banner text that stops growing at BANNER_LIMIT characters.
class BannerText {
public:
    BannerText& operator<<(const std::string& piece) {
        // The inner min keeps the unsigned subtraction from wrapping. With 1020 characters held
        // the room is 3, so a piece of 10 leaves its first 3 and later pieces add nothing.
        std::size_t room = BANNER_LIMIT - std::min(text_.size(), BANNER_LIMIT);
        text_.append(piece, 0, room);
        return *this;
    }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

std::string centred(const std::string& line) {
    // A line of 20 gets (84 - 20) / 2 = 32 spaces and one of 82 gets 1. Longer lines start at
    // column 0; without the test, a line above 84 would wrap the unsigned difference into a huge
    // pad.
    std::size_t pad = line.size() <= 82 ? (BANNER_WIDTH - line.size()) / 2 : 0;
    return std::string(pad, ' ') + line;
}

std::string product_with_rights(const Banner& banner) {
    return banner.rights.empty() ? banner.product : banner.product + " (" + banner.rights + ")";
}

// The library's own build date and time: "Dec 13 2026 15:02:13".
std::string library_build_date() { return std::string(__DATE__) + " " + __TIME__; }

}  // namespace

std::unique_ptr<Banner> banner_new(const char* product, const char* version, const char* build_date,
                                   const char* rights) {
    try {
        auto banner = std::make_unique<Banner>();
        banner->product = cut(product);
        banner->version = cut(version);
        banner->build_date = cut(build_date);
        banner->rights = cut(rights);
        // Without a version text the module list stays empty and the start banner leaves out its
        // "using modules" part.
        if (const char* core = lattix_core_get_version_string()) {
            banner->modules.push_back(cut(core));
        }
        return banner;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int banner_set_mode(Banner* banner, int mode) {
    if (banner == nullptr) return -1;
    // Affects only texts not yet composed: a cached text keeps the mode it was made with.
    banner->mode = mode;
    return 0;
}

std::string compose_start_banner(const Banner& banner, const std::tm* when, const std::string& os) {
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    BannerText text;
    // The empty text is what send_session_banner recognises as nothing to send.
    if (banner.mode < 1) return text.str();
    // The 4 is the length of " -- ", so the rule matches the title line: 9 characters of product
    // and 5 of version give 18.
    const std::string rule(banner.product.size() + 4 + banner.version.size(), '=');
    text << "\n"
         << "    " << rule << "\n";
    text << "    " << banner.product << " -- " << banner.version << "\n";
    text << "    " << rule << "\n\n";
    if (!banner.product.empty()) {
        text << "\n" << std::string(8, ' ') << "Running " << product_with_rights(banner) << "\n";
    }
    // Both stay empty when there is no local time; the date line is still written, with blanks in
    // their place.
    char date[32] = "", time[32] = "";
    if (when != nullptr) {
        // tm_mon counts from 0 and tm_year from 1900: month 2 prints as Mar, year 100 as 2000. The
        // remainder keeps a month past 11 inside the table.
        std::snprintf(date, sizeof date, "%.2d-%s-%.4d", when->tm_mday, MONTHS[when->tm_mon % 12],
                      when->tm_year + 1900);
        std::snprintf(time, sizeof time, "%.2d:%.2d:%.2d", when->tm_hour, when->tm_min,
                      when->tm_sec);
    }
    const std::string indent(11, ' ');
    text << indent << "date of run: " << date << " AT " << time << "\n";
    text << indent << "running on : " << os << "\n";
    if (!banner.modules.empty()) {
        text << indent << "using modules: "
             << "\n";
        for (const std::string& module : banner.modules) {
            text << std::string(16, ' ') << module << "\n";
        }
        text << "\n";
    }
    // Being appended last, the closing line is the first to be lost when long product, version or
    // module texts use up the 1023 characters.
    text << std::string(8, ' ') << BANNER_CLOSING << "\n\n";
    return text.str();
}

std::string compose_end_banner(const Banner& banner) {
    BannerText text;
    if (banner.mode < 1) return text.str();
    const std::string rule(BANNER_WIDTH, '=');
    // This is the branch send_session_banner takes, as it gives no build date.
    const std::string built = banner.build_date.empty() ? library_build_date() : banner.build_date;
    text << "\n" << rule << "\n";
    text << centred(banner.product + " -- " + banner.version) << "\n";
    text << centred("END OF SESSION - " + product_with_rights(banner)) << "\n";
    text << centred("compiled " + built + " on " + PLATFORM_TAG) << "\n";
    text << centred(BANNER_CLOSING) << "\n";
    text << rule << "\n";
    return text.str();
}

const char* banner_start_text(Banner* banner) {
    if (banner == nullptr) return nullptr;
    // The date of run is therefore that of the first request. The returned pointer belongs to the
    // banner and lasts as long as it does.
    if (!banner->start_text) {
        try {
            std::time_t now = std::time(nullptr);
            std::tm local{};
            const std::tm* when =
                now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) ? &local : nullptr;
            banner->start_text = std::make_unique<std::string>(
                compose_start_banner(*banner, when, os_description()));
        } catch (const std::bad_alloc&) {
            // start_text is still unset here, so a later call tries again.
            return nullptr;
        }
    }
    return banner->start_text->c_str();
}

const char* banner_end_text(Banner* banner) {
    if (banner == nullptr) return nullptr;
    if (!banner->end_text) {
        try {
            banner->end_text = std::make_unique<std::string>(compose_end_banner(*banner));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return banner->end_text->c_str();
}

std::string os_description() {
    struct utsname name {};
    if (uname(&name) != 0) return std::string();
    std::string text = std::string(name.sysname) + " " + name.release + " " + name.machine;
    // The word size is that of this library's build, not of the kernel: a 32-bit build on a 64-bit
    // kernel reports ", 32-bit" after the kernel's machine name.
    text += sizeof(void*) == 8 ? ", 64-bit" : ", 32-bit";
    return text;
}

void send_session_banner(PolishSession* session, bool start) {
    std::unique_ptr<Banner> banner =
        banner_new(PRODUCT_NAME, FAMILY_VERSION, nullptr, BANNER_RIGHTS);
    if (!banner) return;
    // The mode must be set before the text is requested below. The session is read without a null
    // check, so callers must pass a live one.
    banner_set_mode(banner.get(), session->banner_mode);
    const char* text = start ? banner_start_text(banner.get()) : banner_end_text(banner.get());
    if (text != nullptr && text[0] != '\0') emit_message(session, 0, text);
}

}  // namespace polish
