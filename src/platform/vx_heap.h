// How the heap hands back freed memory.
#pragma once

namespace vx {

// From here on, blocks of 4 MB or more are taken from the system one by one and given back
// when freed, and no thread's heap keeps more than 8 MB free at its end. Otherwise the C
// library raises these limits as large blocks are freed, and every worker thread's heap keeps
// what a step freed (on a cluster list of 17 M clusters, 350 MB of sort keys long after the
// sort). Call once at start-up, before threads are started.
void GiveFreedBlocksBack();

}  // namespace vx
