/*
 * Checks resolveSamplePath, which joins a stored sample path onto the folder of the instrument
 * file, accepting either separator in the stored path whatever separator is passed. A leading ".."
 * climbs one folder and stops at the root, absolute and drive-letter paths come back unchanged, an
 * empty path stays empty, and an instrument path given as "." plus a name leaves the stored path
 * as it is.
 */
#include "files/InstrumentFile.h"

#include <gtest/gtest.h>

TEST(SamplePath, StoredPathsResolveAgainstTheInstrumentsFolderWithEitherSeparator)
{
    struct Case
    {
        char separator;
        const char* samplePath;
        const char* instrumentPath;
        const char* resolved;
    };
    // Traced: "../Samples/C4.wav" from "D:\\Lib\\Piano\\Piano.vrq" drops the file name to reach
    // "D:\\Lib\\Piano", climbs once to "D:\\Lib" and appends "Samples\\C4.wav"; four ".." steps
    // from a folder two deep still end at "D:\\".
    const Case cases[] = {
        {'\\', "../Samples/C4.wav", "D:\\Lib\\Piano\\Piano.vrq", "D:\\Lib\\Samples\\C4.wav"},
        {'\\', "Samples/C4.wav", "D:\\Lib\\Piano\\Piano.vrq", "D:\\Lib\\Piano\\Samples\\C4.wav"},
        {'\\', "..\\..\\C4.wav", "D:\\Lib\\Piano\\Piano.vrq", "D:\\C4.wav"},
        {'\\', "..\\..\\..\\..\\C4.wav", "D:\\Lib\\Piano\\Piano.vrq", "D:\\C4.wav"},
        {'\\', "E:\\Other\\C4.wav", "D:\\Lib\\Piano\\Piano.vrq", "E:\\Other\\C4.wav"},
        {'\\', "\\Other\\C4.wav", "D:\\Lib\\Piano\\Piano.vrq", "\\Other\\C4.wav"},
        {'\\', "Samples/C4.wav", ".\\Piano.vrq", "Samples/C4.wav"},
        {'\\', "", "D:\\Lib\\Piano.vrq", ""},
        {'\\', "C4.wav", "Piano.vrq", "Piano.vrq\\C4.wav"},

        {'/', "../Samples/C4.wav", "/lib/Piano/Piano.vrq", "/lib/Samples/C4.wav"},
        {'/', "Samples\\C4.wav", "/lib/Piano/Piano.vrq", "/lib/Piano/Samples/C4.wav"},
        {'/', "..\\..\\C4.wav", "/lib/Piano/Piano.vrq", "/C4.wav"},
        {'/', "../../../../C4.wav", "/lib/Piano/Piano.vrq", "/C4.wav"},
        {'/', "/srv/Other/C4.wav", "/lib/Piano/Piano.vrq", "/srv/Other/C4.wav"},
        {'/', "C:\\Other\\C4.wav", "/lib/Piano/Piano.vrq", "C:\\Other\\C4.wav"},
        {'/', "D:/Other/C4.wav", "/lib/Piano/Piano.vrq", "D:/Other/C4.wav"},
        {'/', "Samples/C4.wav", "./Piano.vrq", "Samples/C4.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveSamplePath(c.samplePath, c.instrumentPath, c.separator), c.resolved)
            << c.samplePath << " from " << c.instrumentPath;
}
