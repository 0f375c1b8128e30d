#include "platform/Dialogs.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ScriptedDialogs, QueuedAnswersComeFirstThenTheUnattendedRule)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* seam = scripted.get();
    auto old = setDialogs(std::move(scripted));

    seam->queueButton(Button::No);
    EXPECT_FALSE(confirmYesNo("Speichern?"));
    // Nothing queued: a confirmation takes its default button.
    EXPECT_EQ(confirm("Weiter?", Icon::Question, {Button::Yes, Button::No, Button::Cancel}, Button::No),
              Button::No);
    // Nothing queued: an input prompt is cancelled, a choice keeps its initial index.
    EXPECT_FALSE(inputText("Kennwort", "Kennwort eingeben", {}, true).has_value());
    EXPECT_EQ(chooseItem("Wahl", "Bitte wählen", {"a", "b"}, 1), 1);
    seam->queueText("geheim");
    EXPECT_EQ(inputText("Kennwort", "Kennwort eingeben", {}, true).value(), "geheim");

    ASSERT_EQ(seam->asked().size(), 5);
    EXPECT_EQ(seam->asked().at(0).text, "Speichern?");
    EXPECT_TRUE(seam->asked().at(2).masked);
    setDialogs(std::move(old));
}
