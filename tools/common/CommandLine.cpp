#include "CommandLine.h"

#include <cmath>
#include <cstdlib>

namespace kt::tools
{
juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return arguments;
}

bool parseNumber (const juce::String& text, double& value)
{
    const auto s = text.trim().toStdString();
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite (value);
}

bool parseWholeNumber (const juce::String& text, int minimum, int maximum, int& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        return false;
    value = t.getIntValue();
    return value >= minimum && value <= maximum;
}

bool parseSwitch (const juce::String& text, float& value)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "true" || t == "yes" || t == "1")
        value = 1.0f;
    else if (t == "off" || t == "false" || t == "no" || t == "0")
        value = 0.0f;
    else
        return false;
    return true;
}
} // namespace kt::tools
