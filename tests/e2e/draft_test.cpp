// Drafts end to end: while the button is held in the view the frame may be
// a draft; once it is let go, the full still frame shows, the picture that
// opening the same camera and controls from a file draws.
#include "e2e_support.h"

namespace e2e {
namespace {

using DraftTest = E2eTest;

// The view once it has stopped changing for a while: frames of a loaded
// machine may take longer than the session's own settling wait.
Image steadyView(ModelerSession& s)
{
    Image last = s.viewImage();
    int same = 0;
    waitUntil(
        [&] {
            sleepSeconds(0.2);
            Image now = s.viewImage();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        },
        20);
    return last;
}

TEST_F(DraftTest, TheStillFrameReturnsAfterTheDrag)
{
    Position tree;
    tree.controls[BoxModelControl::TreeSeed] = 1;
    const std::string start = s.work("tree.pos"), after = s.work("after.pos");
    writeFile(start, tree.text());
    Image before = s.settledView();
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, start));
    ASSERT_TRUE(s.waitViewChange(before));
    Image still = s.settledView();

    Image draft;
    s.x().drag(s.model, 170, 150, 230, 170, 1, [&] {
        ASSERT_TRUE(s.waitViewChange(still));
        draft = steadyView(s);  // the button still held: a draft of the last move
    });
    ASSERT_TRUE(s.waitViewChange(draft)) << "the draft stayed after the release";
    Image released = steadyView(s);

    // The same camera and controls, read back from a file, draw the same frame.
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, after));
    ASSERT_TRUE(waitUntil([&] { return fileExists(after); }, 10));
    writeFile(start, tree.text());
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, start));
    ASSERT_TRUE(s.waitViewChange(released));
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, after));
    Image reopened = steadyView(s);
    // The file keeps the camera to six decimals: a few pixels move (about
    // 20 of the 100 000 here), where the draft differs in thousands.
    EXPECT_LT(reopened.differences(released) * 20, released.differences(draft)) << "not the still frame after the drag";
    expectCleanExit();
}

}  // namespace
}  // namespace e2e
