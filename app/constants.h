#pragma once

#include <cstdint>

// Values that outlive the screens that set them. Main thread only.
struct Constants {
    // The game mode that the prototype games menu sets before it opens a game screen; the
    // arithmetic and fill-in-the-blanks games read it when they start. 0 at launch (no game
    // chosen); kept for the whole run, never stored.
    static inline std::int32_t gameIndex = 0;
};
