#include "CommandLine.h"

#include "StateBlock.h"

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
    // The same plain decimal numbers a saved state holds: no hex, no "inf" or "nan", nothing
    // too large or too small for a double.
    return readPlainNumber (text.toStdString(), value);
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
