#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorlo
{

/** The list of a file dialog's folder, shown in place of JUCE's own.

    JUCE's browser adds the files of a folder to its list one by one and sorts the whole
    list again after each, so a folder of n files costs about n * n log n comparisons: 20 000
    plot files took minutes, and the dialog hardly answered meanwhile. This view reads the
    folder on a thread of its own, sorts what it has read once per batch, and merges the
    batches into its list on the message thread, so the cost grows with n log n.

    The browser's own list is kept, hidden and empty (its filter passes nothing), so that
    everything else of the browser works as before: a click puts the entry's name in the
    file-name box, a double click or Return opens a folder or confirms a file, and a new
    folder (typed, chosen above, or opened here) is read. As the browser's own list did, the
    folder is read again when the program comes back to the foreground, and when Ctrl+H
    shows or hides hidden files; the entries shown stay until the new reading is complete.
*/
class FolderView : public juce::ListBox,
                   private juce::ListBoxModel,
                   private juce::FileBrowserListener,
                   private juce::ComponentListener,
                   private juce::Timer
{
public:
    /** Takes the place of the browser's own list, and reads its folder: the folders in it,
        and the files whose names match the pattern (as the dialog's, "*.quorlo" say).
    */
    FolderView (juce::FileBrowserComponent& browser, const juce::String& pattern);
    ~FolderView() override;

    /** One entry of a folder. */
    struct Entry
    {
        juce::String name;
        bool isDirectory = false;
        juce::int64 size = 0;
        juce::Time modified;
    };

    /** The order of the list: folders first, then files, each in JUCE's natural order
        ("take9" before "take10").
    */
    static bool comesBefore (const Entry& a, const Entry& b);

    /** Reads the entries of a folder that a browser shows, in batches of about batchSize
        entries, each sorted: the folders, and the files that the filter lets through, with
        or without hidden ones. Stops early, between entries, once shouldStop returns true.
    */
    static void read (const juce::File& folder, const juce::FileFilter& filter, bool ignoreHidden, int batchSize,
                      const std::function<bool()>& shouldStop,
                      const std::function<void (std::vector<Entry>&&)>& onBatch);

    /** Merges a sorted batch into a sorted list. */
    static void merge (std::vector<Entry>& list, std::vector<Entry>&& batch);

    /** The entries listed so far, in order. */
    const std::vector<Entry>& getEntries() const noexcept   { return entries; }

    /** True while the folder is still being read. */
    bool isReading() const noexcept                        { return reading; }

    /** The file of a row, or no file for a row that does not exist. */
    juce::File fileOfRow (int row) const;

private:
    class Reader;
    struct HiddenFilesKey;

    /** Reads the browser's folder: a new one shown as it comes in, or the same one again
        in place of the entries shown once it is complete.
    */
    void startReading (bool again);
    void open (int row);
    void takeBatch (int generation, std::vector<Entry>&& batch, bool last);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;

    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override;

    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void timerCallback() override;

    const std::shared_ptr<const juce::FileFilter> filter;
    juce::Component::SafePointer<juce::FileBrowserComponent> browser;
    juce::Component::SafePointer<juce::Component> ownList;
    juce::File folder;
    std::vector<Entry> entries, incoming;
    std::unique_ptr<Reader> reader;
    std::unique_ptr<HiddenFilesKey> hiddenFilesKey;
    int generation = 0;
    bool reading = false, readingAgain = false;
    bool keepingSelection = false;
    bool wasForeground = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderView)
};

} // namespace quorlo
