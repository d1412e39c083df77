#include "shell/hooks.hpp"

#include <spdlog/spdlog.h>

namespace wemb::shell {

HookBase::HookBase(Hooks &owner, const char *name) : name_(name) {
    owner.hooks_.push_back(this);
}

void HookBase::unset_call() const {
    spdlog::warn("{} was called but never set when the window was put together: nothing happens", name_);
}

std::vector<std::string> Hooks::unset() const {
    std::vector<std::string> out;
    for (const HookBase *hook : hooks_)
        if (!hook->set())
            out.emplace_back(hook->name());
    return out;
}

} // namespace wemb::shell
