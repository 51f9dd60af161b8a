#pragma once

#include <glm/vec3.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

/// Values that a component lets others read by name, for readers that follow whatever they are given without
/// knowing its type: a component inherits this beside `Component` and exposes each value once, in its
/// constructor. A reader finds a property once and calls it as often as it likes; a call allocates nothing as
/// long as the reader function is small (a lambda over `this`). A reader must not outlive the component:
/// hold the component by `Ref` and look before reading.
class PropertySource {
public:
    virtual ~PropertySource() = default;

    /// The reader of the property with this name and value type; empty when there is none, or when the
    /// property under that name holds another type.
    template <class T>
    std::function<T()> FindProperty(std::string_view name) const
    {
        for (const auto& [propertyName, reader] : _properties)
            if (propertyName == name)
                if (const auto* typed = std::get_if<std::function<T()>>(&reader))
                    return *typed;
        return {};
    }

protected:
    /// Offers a value under a name; a second value under the same name is never found.
    template <class T>
    void ExposeProperty(std::string name, std::function<T()> read)
    {
        _properties.emplace_back(std::move(name), Reader(std::move(read)));
    }

private:
    using Reader = std::variant<std::function<bool()>, std::function<float()>, std::function<glm::vec3()>>;
    std::vector<std::pair<std::string, Reader>> _properties;
};

} // namespace engine
