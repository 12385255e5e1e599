// vornel-facegen: draws the pictures built into the plug-in and the demo instrument's face.
//
//   vornel-facegen RESOURCES_FOLDER DEMO_FACE_FOLDER
//
// writes DefaultFace.png, DefaultButton.png and DefaultMeter.png into RESOURCES_FOLDER, and
// DemoFace.png and DemoLayout.xml into DEMO_FACE_FOLDER. The results are committed; the build
// never runs this program.

#include "DefaultPictures.h"
#include "DemoFace.h"
#include "Drawing.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: vornel-facegen RESOURCES_FOLDER DEMO_FACE_FOLDER\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File resources = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const juce::File demo = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
    if (!resources.createDirectory() || !demo.createDirectory())
    {
        std::fprintf(stderr, "vornel-facegen: cannot create the output folders\n");
        return 1;
    }

    facegen::writePng(facegen::makeDefaultFace(), resources.getChildFile("DefaultFace.png"));
    facegen::writePng(facegen::makeDefaultButton(), resources.getChildFile("DefaultButton.png"));
    facegen::writePng(facegen::makeDefaultMeter(), resources.getChildFile("DefaultMeter.png"));

    const facegen::DemoFace face = facegen::makeDemoFace();
    facegen::writePng(face.picture, demo.getChildFile("DemoFace.png"));
    if (!demo.getChildFile("DemoLayout.xml").replaceWithText(face.layoutXml, false, false, "\n"))
    {
        std::fprintf(stderr, "vornel-facegen: cannot write the demo layout\n");
        return 1;
    }
    return 0;
}
