#pragma once

// What the tools' command lines have in common: the exit codes and the strict reading of numbers
// and switches.

#include <juce_core/juce_core.h>

namespace kt::tools
{
inline constexpr int kExitIo = 1;
inline constexpr int kExitUsage = 2;

/** The arguments after the program name, as UTF-8. */
juce::StringArray commandLineArguments (int argc, char* argv[]);

/** Strict number reading: the whole text (spaces around it aside) must be a finite number. */
bool parseNumber (const juce::String& text, double& value);

/** A whole number written in digits only, from minimum to maximum. */
bool parseWholeNumber (const juce::String& text, int minimum, int maximum, int& value);

/** on/off, true/false, yes/no, 1/0 in any case: 1 or 0. */
bool parseSwitch (const juce::String& text, float& value);
} // namespace kt::tools
