#include "demo/settings.hpp"

namespace wemb_demo::settings {
static_assert(kProductDomain.size() == 8 && kMakerDomain.size() == 9 && kUniversityDomain.size() == 8);
static_assert(kDemoTicket.size() == 7 && kResumePrefix.size() == 12 && kResumePrefix.back() == '-');
static_assert(kAppId.size() == 22);
} // namespace wemb_demo::settings
