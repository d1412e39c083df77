// An enum's value as QML hands it to C++: a number, read as the enum only when it names one of its values.
#pragma once

#include <optional>
#include <type_traits>

#include <QMetaEnum>

namespace wemb::ui {

template <class E>
concept Enum = std::is_enum_v<E>;

// The value of `E` (registered with Q_ENUM or Q_ENUM_NS) that `value` names; none for a number that
// names none of them.
template <Enum E> std::optional<E> enum_of(int value) {
    if (QMetaEnum::fromType<E>().valueToKey(value) == nullptr)
        return std::nullopt;
    return E(value);
}

} // namespace wemb::ui
