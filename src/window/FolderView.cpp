/*
 * Lists a file dialog's folder in place of the browser's own list, reading it on a background
 * thread. A Reader thread calls read(), which hands over sorted batches; each batch is posted to
 * the message thread with the generation it was started under. takeBatch merges the batch into the
 * entries, or, for a re-read, into incoming, which replaces the entries only once the last batch
 * arrives. startReading bumps the generation, so batches still queued from an earlier reading are
 * dropped. Clicks, double clicks and Return are passed back to the browser, which then drives a
 * change of folder through browserRootChanged.
 */
#include "window/FolderView.h"

#include <algorithm>
#include <iterator>

namespace quorlo
{

namespace
{
    /** Lets nothing into the browser's own list, which then costs one look per entry. */
    struct PassesNothing : juce::FileFilter
    {
        PassesNothing() : juce::FileFilter ({}) {}
        bool isFileSuitable (const juce::File&) const override       { return false; }
        bool isDirectorySuitable (const juce::File&) const override  { return false; }
    };

    PassesNothing& passesNothing()
    {
        static PassesNothing filter;    // stateless, and outlives every browser
        return filter;
    }

    // Large enough that a folder of 20 000 files arrives in ten merges, small enough that the
    // first rows appear quickly.
    constexpr int entriesPerBatch = 2000;
}

//==============================================================================
/** Reads one folder and hands its batches to the view on the message thread. */
class FolderView::Reader : public juce::Thread
{
public:
    // The filter's shared_ptr is copied, so the thread keeps it alive without reading the view's
    // members.
    Reader (FolderView& view, const juce::File& folderToRead, bool ignoringHidden, int generationToTag)
        : juce::Thread ("folder listing"),
          owner (&view), folder (folderToRead), filter (view.filter), ignoreHidden (ignoringHidden),
          generation (generationToTag)
    {
    }

    ~Reader() override
    {
        // Waits up to ten seconds for run() to return; read() checks threadShouldExit before each
        // entry, so it stops promptly.
        stopThread (10000);
    }

    void run() override
    {
        read (folder, *filter, ignoreHidden, entriesPerBatch, [this] { return threadShouldExit(); },
              [this] (std::vector<Entry>&& batch) { post (std::move (batch), false); });

        // A stopped reading posts no last batch, so a view that has moved on is never marked as
        // done by it.
        if (! threadShouldExit())
            post ({}, true);
    }

private:
    void post (std::vector<Entry>&& batch, bool last)
    {
        // The SafePointer skips a view deleted in the meantime, and the generation lets takeBatch
        // drop a batch from a superseded reading.
        juce::MessageManager::callAsync ([view = owner, g = generation, b = std::move (batch), last] () mutable
        {
            if (view != nullptr)
                view->takeBatch (g, std::move (b), last);
        });
    }

    juce::Component::SafePointer<FolderView> owner;
    const juce::File folder;
    const std::shared_ptr<const juce::FileFilter> filter;
    const bool ignoreHidden;
    const int generation;
};

//==============================================================================
/** Ctrl+H in the browser shows or hides hidden files in its own list; the view follows once
    the browser has made the change.
*/
struct FolderView::HiddenFilesKey : juce::KeyListener
{
    explicit HiddenFilesKey (FolderView& v) : view (&v) {}

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        // Returning false lets the browser handle Ctrl+H itself; the re-read is deferred so that
        // it sees the browser's new choice of hidden files.
        if (key.getModifiers().isCommandDown() && (key.getKeyCode() == 'H' || key.getKeyCode() == 'h'))
            juce::MessageManager::callAsync ([v = view] { if (v != nullptr) v->startReading (true); });

        return false;
    }

    juce::Component::SafePointer<FolderView> view;
};

//==============================================================================
FolderView::FolderView (juce::FileBrowserComponent& browserToUse, const juce::String& pattern)
    : juce::ListBox ({}, nullptr),
      filter (std::make_shared<juce::WildcardFileFilter> (pattern, "*", juce::String())),
      browser (&browserToUse)
{
    setModel (this);

    if (auto* display = browserToUse.getDisplayComponent())
    {
        // With this filter the browser's list stays empty and costs nothing, while its other
        // behaviour is kept.
        display->directoryContentsList.setFileFilter (&passesNothing());
        display->directoryContentsList.refresh();

        if (auto* list = dynamic_cast<juce::Component*> (display))
        {
            ownList = list;
            list->setVisible (false);
            list->addComponentListener (this);
            // The view takes the hidden list's place and, through componentMovedOrResized, keeps
            // following its bounds.
            setBounds (list->getBounds());
        }
    }

    setRowHeight (22);
    browserToUse.addAndMakeVisible (this);
    browserToUse.addListener (this);
    hiddenFilesKey = std::make_unique<HiddenFilesKey> (*this);
    browserToUse.addKeyListener (hiddenFilesKey.get());
    // The starting state lets the first timer tick detect a return to the foreground.
    wasForeground = juce::Process::isForegroundProcess();
    startTimer (2000);
    startReading (false);
}

FolderView::~FolderView()
{
    // Joins the reading thread before the listeners are removed and the members are destroyed.
    reader.reset();

    if (browser != nullptr)
        browser->removeKeyListener (hiddenFilesKey.get());

    if (ownList != nullptr)
        ownList->removeComponentListener (this);

    if (browser != nullptr)
        browser->removeListener (this);
}

bool FolderView::comesBefore (const Entry& a, const Entry& b)
{
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory;

    return a.name.compareNatural (b.name) < 0;
}

void FolderView::read (const juce::File& folder, const juce::FileFilter& filter, bool ignoreHidden, int batchSize,
                       const std::function<bool()>& shouldStop,
                       const std::function<void (std::vector<Entry>&&)>& onBatch)
{
    std::vector<Entry> batch;

    const auto hand = [&]
    {
        // Each batch is sorted here, on the thread, so that merge only has to combine two sorted
        // runs.
        std::sort (batch.begin(), batch.end(), comesBefore);
        onBatch (std::move (batch));
        // Puts the moved-from vector back into a known empty state before it is filled again.
        batch = {};
    };

    const auto whatToLookFor = juce::File::findFilesAndDirectories | (ignoreHidden ? juce::File::ignoreHiddenFiles : 0);

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToLookFor))
    {
        if (shouldStop())
            return;

        const auto file = entry.getFile();
        const auto isDirectory = entry.isDirectory();

        // The folder pattern is "*", so every folder passes; files must match the dialog's
        // pattern.
        if (isDirectory ? ! filter.isDirectorySuitable (file) : ! filter.isFileSuitable (file))
            continue;

        batch.push_back ({ file.getFileName(), isDirectory, entry.getFileSize(), entry.getModificationTime() });

        if ((int) batch.size() >= batchSize)
            hand();
    }

    if (! batch.empty())
        hand();
}

void FolderView::merge (std::vector<Entry>& list, std::vector<Entry>&& batch)
{
    const auto middle = list.size();
    list.insert (list.end(), std::make_move_iterator (batch.begin()), std::make_move_iterator (batch.end()));
    // With 3 entries listed and a batch of 2, the sorted ranges [0,3) and [3,5) are merged in
    // place, in linear time when memory allows.
    std::inplace_merge (list.begin(), list.begin() + (std::ptrdiff_t) middle, list.end(), comesBefore);
}

juce::File FolderView::fileOfRow (int row) const
{
    // Also covers -1, which is what getSelectedRow gives when nothing is selected; the result is
    // then an empty File.
    if (! juce::isPositiveAndBelow (row, (int) entries.size()))
        return {};

    return folder.getChildFile (entries[(size_t) row].name);
}

//==============================================================================
void FolderView::startReading (bool again)
{
    // The old thread is stopped before the generation changes, so it cannot start a new batch
    // afterwards.
    reader.reset();
    ++generation;
    reading = true;
    readingAgain = again;
    incoming.clear();

    // A new folder is cleared at once; a re-read keeps the current entries shown until it is
    // complete.
    if (! again)
    {
        entries.clear();
        folder = browser != nullptr ? browser->getRoot() : juce::File();
        deselectAllRows();
        updateContent();
        scrollToEnsureRowIsOnscreen (0);
        repaint();
    }

    // The browser's own list keeps the choice of hidden files (Ctrl+H).
    auto* display = browser != nullptr ? browser->getDisplayComponent() : nullptr;
    const auto ignoreHidden = display == nullptr || display->directoryContentsList.ignoresHiddenFiles();

    reader = std::make_unique<Reader> (*this, folder, ignoreHidden, generation);
    reader->startThread (juce::Thread::Priority::low);
}

void FolderView::takeBatch (int batchGeneration, std::vector<Entry>&& batch, bool last)
{
    // A batch from an earlier reading is discarded.
    if (batchGeneration != generation)
        return;

    // The entry the user picked stays picked as others are merged in around it.
    const auto picked = fileOfRow (getSelectedRow());

    // A re-read builds up its list in incoming and swaps it in only with the last batch, so rows
    // do not vanish and return.
    if (readingAgain)
    {
        merge (incoming, std::move (batch));

        if (! last)
            return;

        entries = std::move (incoming);
        incoming = {};
    }
    else
    {
        merge (entries, std::move (batch));
    }

    if (last)
        reading = false;

    updateContent();

    const auto it = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.name == picked.getFileName(); });

    // Selection is matched by name. When nothing was picked, it is left alone; keepingSelection
    // stops selectedRowsChanged from writing the name into the file-name box again.
    if (picked != juce::File())
    {
        const juce::ScopedValueSetter<bool> keep (keepingSelection, true);

        if (it != entries.end())
            selectRow ((int) std::distance (entries.begin(), it), true, true);
        else
            deselectAllRows();
    }

    repaint();
}

//==============================================================================
int FolderView::getNumRows()
{
    return (int) entries.size();
}

void FolderView::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto* display = browser != nullptr ? browser->getDisplayComponent() : nullptr;

    if (display == nullptr || ! juce::isPositiveAndBelow (row, (int) entries.size()))
        return;

    const auto& entry = entries[(size_t) row];
    // An empty image, so that the look-and-feel draws its default icon and nothing is loaded per
    // row.
    juce::Image noIcon;
    getLookAndFeel().drawFileBrowserRow (g, width, height, folder.getChildFile (entry.name), entry.name, &noIcon,
                                         entry.isDirectory ? juce::String() : juce::File::descriptionOfSizeInBytes (entry.size),
                                         entry.isDirectory ? juce::String() : entry.modified.formatted ("%d %b '%y %H:%M"),
                                         entry.isDirectory, selected, row, *display);
}

void FolderView::selectedRowsChanged (int lastRowSelected)
{
    // As the browser's own list does: a picked entry's name goes into the file-name box.
    if (! keepingSelection && browser != nullptr && juce::isPositiveAndBelow (lastRowSelected, (int) entries.size()))
        browser->setFileName (entries[(size_t) lastRowSelected].name);
}

void FolderView::open (int row)
{
    // A folder is opened, a file confirmed, as by the browser's own list.
    if (const auto file = fileOfRow (row); browser != nullptr && file != juce::File())
        browser->fileDoubleClicked (file);
}

void FolderView::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    open (row);
}

void FolderView::returnKeyPressed (int lastRowSelected)
{
    open (lastRowSelected);
}

void FolderView::browserRootChanged (const juce::File&)
{
    startReading (false);
}

void FolderView::timerCallback()
{
    // What was in the folder may have changed while the user was in another program.
    const auto isForeground = juce::Process::isForegroundProcess();

    // A re-read happens only on the change from background to foreground, not on every tick.
    if (isForeground && ! wasForeground)
        startReading (true);

    wasForeground = isForeground;
}

void FolderView::componentMovedOrResized (juce::Component& list, bool, bool)
{
    setBounds (list.getBounds());
}

} // namespace quorlo
