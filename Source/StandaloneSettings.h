#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the standalone app keeps its settings (audio device, last state): ~/.config/NAME.settings
    on Linux, with NAME the whole product name. The suffix is appended, not swapped in for an
    "extension": "KORVANE Tarvik 4.1" would otherwise lose its ".1", and every 4.x would share one
    file. */
inline juce::PropertiesFile::Options standaloneSettingsOptions (const juce::String& productName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = "settings"; // no leading dot: "NAME" + "." + "settings"
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #endif
    return options;
}
