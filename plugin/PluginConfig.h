#pragma once

// Fixed names, sizes and texts of the plug-in processor.

namespace plugin
{
inline constexpr int outputBusCount = 16;
inline constexpr int outputChannelCount = outputBusCount * 2;
inline constexpr int peakCount = outputChannelCount + 2; // per channel, then all left, all right
inline constexpr int leftPeakIndex = outputChannelCount;
inline constexpr int rightPeakIndex = outputChannelCount + 1;
inline constexpr int maxMidiEventBytes = 3;

inline constexpr const char* firstBusName = "Output";
inline constexpr const char* otherBusNamePrefix = "Output #";
inline constexpr const char* loadingThreadName = "VRN Loading Thread";
inline constexpr const char* productName = "Vornel";

inline constexpr const char* settingsApplicationName = "pluginsettings";
inline constexpr const char* settingsSuffix = "dat";
inline constexpr const char* settingsFolderName = "Vornel";
inline constexpr const char* settingsMacSubfolder = "Application Support";
inline constexpr int settingsSaveDelayMs = 3000;

inline constexpr int destructorWaitMs = 1000;
inline constexpr int destructorPollMs = 2;
} // namespace plugin
