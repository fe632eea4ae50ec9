// The plot slots in the editor: capture, show, hide and clear.

#include "PluginEditorFixture.h"

#include <regex>

using quorlo::test::EditorTest;

TEST_F (EditorTest, CaptureWithoutDataShowsTheNoDataBox)
{
    auto a = access();
    processor.resetTableRequested = false;
    a.slot (0).onMainButton();

    auto* box = findModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "No Data");
    EXPECT_TRUE (a.slot (0).isEmpty);
    EXPECT_FALSE (processor.resetTableRequested.load());
}

TEST_F (EditorTest, CaptureShowHideAndClearASlot)
{
    auto a = access();
    const juce::Colour cyan (0xff00ffff);
    measureLiveCurve();
    processor.resetTableRequested = false;
    EXPECT_FALSE (plotShowsColour (cyan));

    a.slot (0).onMainButton();   // capture
    clearLiveCurve();            // as the engine does on the reset request
    auto& slot = a.slot (0);
    ASSERT_FALSE (slot.isEmpty);
    EXPECT_FALSE (slot.isHidden);
    EXPECT_TRUE (std::regex_match (slot.key.toStdString(), std::regex ("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")));
    EXPECT_TRUE (slot.name.isEmpty());
    EXPECT_EQ (slot.table->points.size(), 4);
    EXPECT_EQ (slot.table->lastIndex, -1);
    EXPECT_TRUE (processor.resetTableRequested.load());
    EXPECT_TRUE (plotShowsColour (cyan));

    const auto key = slot.key;
    slot.onMainButton();   // hide
    EXPECT_TRUE (slot.isHidden);
    EXPECT_FALSE (plotShowsColour (cyan));

    slot.onMainButton();   // show again under the same key
    EXPECT_FALSE (slot.isHidden);
    EXPECT_EQ (slot.key, key);
    EXPECT_TRUE (plotShowsColour (cyan));

    slot.onClear();
    EXPECT_TRUE (slot.isEmpty);
    EXPECT_FALSE (plotShowsColour (cyan));

    // A second capture gets a fresh key.
    measureLiveCurve();
    slot.onMainButton();
    EXPECT_NE (slot.key, key);
}
