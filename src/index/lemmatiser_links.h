// Connects the suite's lemmatiser (platform/vx_lemmatiser.h) to the rest of the program: the
// list framework's traversals, every new word index's stop-list look-up, and the controller's
// commands that load and clear a tool's word lists.
#pragma once

#include "platform/vx_defs.h"
#include "platform/vx_lemmatiser.h"

namespace vx {

// Called once at start-up, before any window or index exists. Fills only the hooks that are
// still empty, so a hook the window layer set first is kept.
void InstallLemmatiserLinks();

// The loading option of word list n (0..3) of a tool from the shared settings: True loads the
// list case-sensitively. Lists 0..2: the setting "word_list_loading_option" (tool, item n);
// list 3 and any other: False.
bool ListLoadingOption(int n, TToolNumber tool);

// Loads word list n (0 lemma, 1 match, 2 stop, 3 relation-match) of the current tool from the
// file the shared settings name for it (GetLemmaMatchStopFilename), in the text settings'
// locale and with the list's loading option, telling the callbacks (a callback may call
// CancelOne). Global_stopLemmaMatchLoaded[n] then tells whether the tool holds such a list (a
// failed load keeps the previous one). True when the file was loaded; the reason of a
// failure is in WordListLoadFailure().
bool LoadWordListNamedInSettings(int n, const TLemmatiserCountEvent& on_count,
                                 const TLemmatiserProgressEvent& on_progress);
std::string WordListLoadFailure();

// The whole load on the controller's request: LoadWordListNamedInSettings with the progress
// reporter showing it (a raised stop level cancels at the next progress step), then the
// outcome as the long message and in the log.
bool LoadWordListOnRequest(int n);
// Empties list n of the tool; for the current tool the list no longer counts as loaded.
void ClearWordListOnRequest(TToolNumber tool, int n);

}  // namespace vx
