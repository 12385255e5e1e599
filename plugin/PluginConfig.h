#pragma once

// Fixed names, sizes and texts of the plug-in processor.

#include <cstdint>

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
inline constexpr const char* loadInstrumentKey = "load instrument";
inline constexpr const char* missingFolderKey = "missing folder";

// Loading, and what the user is told of it.
inline constexpr const char* loadFailedTitle = "Vornel";
inline constexpr const char* loadFailedMessage = "Unable to load this instrument.";
inline constexpr const char* locateSampleTitlePrefix = "Locate Sample Folder for ";
inline constexpr const char* okButtonText = "OK";
// The loads' log, beside the settings file: what loads left out and which failed. A log grown
// past the limit is kept under the other extension and a new one begun.
inline constexpr const char* loadLogFileName = "loads.log";
inline constexpr const char* loadLogOldExtension = ".old";
inline constexpr int64_t loadLogLimitBytes = 256 * 1024;
inline constexpr const char* loadLogLeftOut = " samples not found, left out:";
inline constexpr const char* loadLogFailed = "could not be loaded";
inline constexpr const char* loadLogNotes = " notes of the SFZ import:";

// Saved state: the instrument file's name (at most this many bytes with its zero byte), then the
// instrument record, the group count and the current group, then the group records.
inline constexpr int stateNameBufferBytes = 1024;
inline constexpr int stateGroupCountOffset = 592;
inline constexpr int stateCurrentGroupOffset = 596;
inline constexpr int stateFirstGroupOffset = 600;
// After the group records: a tag, a version, and the instrument's path inside the library (at
// most this many bytes of UTF-8).
inline constexpr const char* stateTrailerTag = "RELP";
inline constexpr int32_t stateTrailerVersion = 1;
inline constexpr int stateTrailerHeaderBytes = 12;
inline constexpr int32_t stateTrailerPathLimit = 4096;
} // namespace plugin
