#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "window/FolderView.h"

namespace
{
/** A folder of n empty plot files, made once per size and kept for later runs. */
juce::File folderOfPlotFiles (int n)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("quorlo-bench-folder-" + juce::String (n));

    if (folder.getNumberOfChildFiles (juce::File::findFiles) != n)
    {
        folder.deleteRecursively();
        folder.createDirectory();

        for (int i = 0; i < n; ++i)
            folder.getChildFile ("pickup-" + juce::String (i).paddedLeft ('0', 5) + ".quorlo").create();
    }

    return folder;
}
} // namespace

// What the load and save dialogs do to list a folder of n plot files with their "*.quorlo"
// pattern: read it in sorted batches (the view's thread) and merge them into the list (the
// message thread).
static void BM_FileDialogListsFolder (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto folder = folderOfPlotFiles (n);
    const juce::WildcardFileFilter filter ("*.quorlo", "*", "plot files");

    for (auto _ : state)
    {
        std::vector<quorlo::FolderView::Entry> list;
        quorlo::FolderView::read (folder, filter, true, 2000, [] { return false; },
                                  [&] (std::vector<quorlo::FolderView::Entry>&& batch) { quorlo::FolderView::merge (list, std::move (batch)); });

        if ((int) list.size() != n)
            state.SkipWithError ("the list does not hold every file");
    }

    state.counters["files"] = n;
    state.SetComplexityN (n);
}
BENCHMARK (BM_FileDialogListsFolder)->Arg (1000)->Arg (10000)->Arg (20000)->Unit (benchmark::kMillisecond)->Complexity();

// For comparison, what JUCE's own list of the browser takes for the same (the dialogs no
// longer let it list the files): it sorts the whole list again after each file it adds, so
// the cost grows with the square of n (10 000 files take minutes).
static void BM_JuceBrowserListsFolder (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto folder = folderOfPlotFiles (n);
    const juce::WildcardFileFilter filter ("*.quorlo", "*", "plot files");

    for (auto _ : state)
    {
        juce::TimeSliceThread thread ("listing");
        thread.startThread();
        juce::DirectoryContentsList list (&filter, thread);
        list.setDirectory (folder, true, true);

        while (list.isStillLoading())
            juce::Thread::sleep (5);

        if (list.getNumFiles() != n)
            state.SkipWithError ("the list does not hold every file");

        thread.stopThread (1000);
    }

    state.counters["files"] = n;
}
BENCHMARK (BM_JuceBrowserListsFolder)->Arg (1000)->Arg (2000)->Arg (4000)->Iterations (1)->Unit (benchmark::kMillisecond);
