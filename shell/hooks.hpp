// Calls into an area listed after the caller's, which the caller may not include: each a named hook of
// an owner (the shell's routes, an area's calls up the order), set when the window is assembled
// (assembly/). The owner names the hooks still unset, which the assembly's check reports; a call through
// one of them does nothing but log a warning that names it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wemb::shell {

class Hooks;

class HookBase {
public:
    HookBase(const HookBase &) = delete;
    HookBase &operator=(const HookBase &) = delete;

    const char *name() const { return name_; }
    bool set() const { return set_; }

protected:
    HookBase(Hooks &owner, const char *name);
    ~HookBase() = default;
    // A call while the hook is unset.
    void unset_call() const;

    bool set_ = false;

private:
    const char *name_;
};

// The hooks of one owner, each made with its owner and its name.
class Hooks {
public:
    Hooks() = default;
    Hooks(const Hooks &) = delete;
    Hooks &operator=(const Hooks &) = delete;

    // The names of the hooks not set yet, in the order they were declared.
    std::vector<std::string> unset() const;

private:
    friend class HookBase;
    std::vector<const HookBase *> hooks_;
};

template <class Signature> class Hook;

template <class R, class... Args> class Hook<R(Args...)> : public HookBase {
public:
    Hook(Hooks &owner, const char *name) : HookBase(owner, name) {}

    Hook &operator=(std::function<R(Args...)> fn) {
        fn_ = std::move(fn);
        set_ = bool(fn_);
        return *this;
    }
    // Unset: nothing happens (a value-initialised result) and the warning names the hook.
    R operator()(Args... args) const {
        if (!fn_) {
            unset_call();
            return R();
        }
        return fn_(std::forward<Args>(args)...);
    }

private:
    std::function<R(Args...)> fn_;
};

template <class... Args> using Route = Hook<void(Args...)>;

} // namespace wemb::shell
