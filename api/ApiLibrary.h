// What the script API library does when it is loaded and unloaded. Both run
// once by themselves (a static object of the shared library only); they are
// declared here so that tests of the static library can run them.
#pragma once

namespace qs::api {

// Load, in this order: the batch record's default handlers; the temporary
// folder; the current tool (17, no tool) and the mapping of the settings
// block (the factory defaults only for the controller tool with no
// controller registered); the log switch and name; the progress object;
// the crash-report hooks and the controller's tool-window lists; the result
// record zeroed.
void LoadCorpusapi();

// Unload: frees the word-list holder, the tag objects and the current
// tool's texts, then closes the units in reverse order, each writing its
// closing log line when logging is on: the result record, the tool-window
// lists, the progress object, the own window's binding, the chosen texts
// ("quit chosenfilesBaseU, ") and the settings sharing ("quit TEXTBUF").
void UnloadCorpusapi();

}  // namespace qs::api
