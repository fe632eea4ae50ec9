#include <gtest/gtest.h>
#include "support/IgnoreXErrors.h"
#include "support/MessagePump.h"
#include "support/ScratchFiles.h"
#include "window/FolderView.h"

using quorlo::FolderView;
using quorlo::test::ScratchFolder;

namespace
{
/** A folder as a user keeps one: plot files named in numbered takes, other files, hidden
    ones, folders, and a link whose file is gone.
*/
struct TakesFolder
{
    TakesFolder()
    {
        for (const auto* name : { "take10.quorlo", "take9.quorlo", "Take1.quorlo", "neck.quorlo", ".hidden.quorlo", "notes.txt" })
            scratch.file (name).replaceWithText ("x");

        scratch.file ("takes").createDirectory();
        scratch.file ("a folder").createDirectory();
        scratch.file (".cache").createDirectory();
        scratch.file ("takes").getChildFile ("bridge.quorlo").replaceWithText ("x");
        scratch.file ("nowhere").createSymbolicLink (scratch.file ("gone.quorlo"), true);
    }

    ScratchFolder scratch;
};

/** What the dialog shows of that folder: folders first, then the plot files, in natural order. */
const std::vector<juce::String> listed { "a folder", "takes", "gone.quorlo", "neck.quorlo", "Take1.quorlo", "take9.quorlo", "take10.quorlo" };

std::vector<juce::String> namesOf (const std::vector<FolderView::Entry>& entries)
{
    std::vector<juce::String> names;

    for (const auto& e : entries)
        names.push_back (e.name);

    return names;
}
} // namespace

TEST (FolderView, ReadsTheFoldersAndTheMatchingFilesInOrderWhateverTheBatches)
{
    const TakesFolder takes;
    const juce::WildcardFileFilter filter ("*.quorlo", "*", {});

    for (int batchSize : { 1, 2, 3, 1000 })
    {
        SCOPED_TRACE (batchSize);
        std::vector<FolderView::Entry> merged;
        int numBatches = 0;

        FolderView::read (takes.scratch.folder, filter, true, batchSize, [] { return false; }, [&] (std::vector<FolderView::Entry>&& batch)
        {
            EXPECT_LE ((int) batch.size(), batchSize);
            ++numBatches;
            FolderView::merge (merged, std::move (batch));
        });

        EXPECT_EQ (namesOf (merged), listed);
        EXPECT_EQ (numBatches, ((int) listed.size() + batchSize - 1) / batchSize);
    }

    // Asked to stop, it hands nothing more.
    int numBatches = 0;
    FolderView::read (takes.scratch.folder, filter, true, 1, [&] { return numBatches >= 2; }, [&] (auto&&) { ++numBatches; });
    EXPECT_EQ (numBatches, 2);
}

TEST (FolderView, TakesThePlaceOfTheBrowsersOwnListAndActsAsItDid)
{
    quorlo::test::ignoreXErrors();
    const TakesFolder takes;
    const auto folder = takes.scratch.folder;
    const juce::WildcardFileFilter filter ("*.quorlo", "*", {});
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::canSelectDirectories,
                                        folder, &filter, nullptr);
    browser.setSize (600, 400);

    FolderView view (browser, "*.quorlo");
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! view.isReading(); }));
    EXPECT_EQ (namesOf (view.getEntries()), listed);
    EXPECT_TRUE (view.isVisible());

    // The browser's own list, which sorts everything again for each file it adds, is kept
    // empty and out of sight, where the view has taken its place.
    auto& ownList = browser.getDisplayComponent()->directoryContentsList;
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! ownList.isStillLoading(); }));
    EXPECT_EQ (ownList.getNumFiles(), 0);
    auto* ownListComponent = dynamic_cast<juce::Component*> (browser.getDisplayComponent());
    EXPECT_FALSE (ownListComponent->isVisible());
    EXPECT_EQ (view.getBounds(), ownListComponent->getBounds());
    EXPECT_FALSE (view.getBounds().isEmpty());

    // A picked entry's name goes into the file-name box.
    view.selectRow (6);
    EXPECT_EQ (browser.getSelectedFile (0), folder.getChildFile ("take10.quorlo"));

    // Return on a folder opens it, and the view lists it.
    view.selectRow (1);
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (browser.getRoot(), folder.getChildFile ("takes"));
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! view.isReading(); }));
    EXPECT_EQ (namesOf (view.getEntries()), std::vector<juce::String> { "bridge.quorlo" });
    EXPECT_EQ (view.getSelectedRow(), -1);

    // A folder chosen in the browser is read too.
    browser.setRoot (folder);
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! view.isReading(); }));
    EXPECT_EQ (namesOf (view.getEntries()), listed);

    // Ctrl+H shows the hidden entries, with what has come into the folder meanwhile; the
    // picked entry stays picked.
    view.selectRow (6);
    ASSERT_TRUE (takes.scratch.file ("take11.quorlo").replaceWithText ("x"));
    browser.addToDesktop (0);
    browser.getPeer()->handleKeyPress (juce::KeyPress ('h', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return view.getEntries().size() == listed.size() + 3; }));
    EXPECT_EQ (namesOf (view.getEntries()), (std::vector<juce::String> { ".cache", "a folder", "takes", ".hidden.quorlo", "gone.quorlo",
                                                                        "neck.quorlo", "Take1.quorlo", "take9.quorlo", "take10.quorlo",
                                                                        "take11.quorlo" }));
    EXPECT_EQ (view.getSelectedRow(), 8);
    EXPECT_EQ (browser.getSelectedFile (0), folder.getChildFile ("take10.quorlo"));
}
