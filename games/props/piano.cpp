/*
 * Plays tunes through a single endless routine that sets a clip, presses the matching key and
 * waits half a second for each note. A note is an index into both painoTones and keys. PlayTune
 * replaces the running routine, while m_pressedKey outlives it, so the first note of the new tune
 * releases the key the old one left down.
 */
#include "games/props/piano.h"

#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/registry.h"

#include <spdlog/spdlog.h>

namespace Orvo {

namespace {
constexpr float kNoteSeconds = 0.5f;
}  // namespace

// The notes count semitones up from A3 (0) to D5 (17).
Piano::Piano()
    : fur_elise{7, 6, 7, 6, 7, 2, 5, 3, 0, 3, 7, 0, 2, 7, 11, 2, 3, 7, 6, 7, 6, 7, 2, 5,
                3, 0, 3, 7, 0, 2, 7, 3, 2, 0, 2, 3, 5, 7, 10, 8, 7, 5, 8, 7, 5, 3, 7, 5},
      in_the_end{12, 7, 7, 8, 7, 7, 5, 3, 5, 7},
      pirates_of_caribian{0, 3, 5, 5, 5, 7, 8, 8, 8, 10, 7, 7},
      do_re_me{3, 5, 7, 8, 10, 12, 14, 15, 15, 14, 12, 10, 8, 7, 5, 3},
      clocks{15, 10, 7, 15, 10, 7, 15, 10, 13, 10, 6, 13, 10, 6, 13, 10,
             13, 10, 6, 13, 10, 6, 13, 10, 11, 8,  5, 11, 8,  5, 11, 8},
      temple_of_time{12, 7,  3,  12, 7,  3,  12, 7,  3,  12, 7, 3,  14, 15, 17, 15, 14, 12,
                     10, 12, 8,  10, 7,  8,  5,  7,  12, 7,  3, 12, 7,  3,  12, 7,  3,  12,
                     7,  3,  14, 15, 17, 15, 14, 12, 10, 8,  7, 5,  3,  2,  3,  0},
      twinkle_star{3, 3, 10, 10, 12, 12, 10, 8, 8, 7, 7, 5, 5, 3, 10, 10, 8, 8, 7, 7, 5},
      marry_had_a_little_lamb{7, 5, 3, 5, 7, 7, 7, 5, 5, 5, 7, 10, 10,
                              7, 5, 3, 5, 7, 7, 7, 7, 5, 5, 7, 5,  3} {}

void Piano::OnStart() {
    StartRoutine(PlayTone(fur_elise));
}

void Piano::PlayTune(int index) {
    // The order of this table defines the index that callers pass, so a new tune belongs at the
    // end.
    const std::vector<int>* tunes[] = {
        &fur_elise, &in_the_end,     &pirates_of_caribian, &do_re_me,
        &clocks,    &temple_of_time, &twinkle_star,        &marry_had_a_little_lamb};
    // Checked before anything is stopped, so a wrong index leaves the current tune playing.
    if (index < 0 || index >= static_cast<int>(std::size(tunes))) {
        spdlog::error("{}: no tune {}", object().Path(), index);
        return;
    }
    // Without this the old routine would go on, and two tunes would cut each other off on the one
    // player.
    StopAllRoutines();
    StartRoutine(PlayTone(*tunes[index]));
}

// The tune is taken by value, so the routine keeps its own copy across the waits and later changes
// to the tune's field do not reach it.
platform::Routine Piano::PlayTone(std::vector<int> tone) {
    // Needed for more than tidiness: with no notes the endless loop would never reach its wait and
    // would block the main thread.
    if (tone.empty())
        co_return;
    for (;;) {
        for (int note : tone) {
            if (note >= 0 && note < static_cast<int>(painoTones.size())) {
                if (audioPlayer) {
                    audioPlayer->SetClip(painoTones[note]);
                    audioPlayer->Play();
                }
            } else {
                // A note without a clip still takes its half second and presses its key, so the
                // rhythm holds.
                spdlog::warn("{}: no clip for note {}", object().Path(), note);
            }
            m_lastNote = note;
            PressKey(note);
            co_await platform::Seconds(kNoteSeconds);
        }
    }
}

void Piano::PressKey(int note) {
    // Lifts the previous key by the amount it was lowered, so keyPress must not change while a key
    // is down or the key ends up displaced. For a repeated note, such as 3, 3, the key goes up and
    // down within one call and seems to stay pressed.
    if (m_pressedKey >= 0 && m_pressedKey < static_cast<int>(keys.size()) && keys[m_pressedKey])
        keys[m_pressedKey]->transform().position.y -= keyPress;
    // Stays -1 when the new note has no key, so the next call does not lift a key that was never
    // lowered.
    m_pressedKey = -1;
    if (note >= 0 && note < static_cast<int>(keys.size()) && keys[note]) {
        keys[note]->transform().position.y += keyPress;
        m_pressedKey = note;
    }
}

void Piano::Register(platform::ComponentRegistry& registry) {
    registry.Register<Piano>("Piano")
        .Field("audioPlayer", &Piano::audioPlayer)
        .Field("painoTones", &Piano::painoTones)
        .Field("keys", &Piano::keys)
        .Field("keyPress", &Piano::keyPress)
        .Field("fur_elise", &Piano::fur_elise)
        .Field("in_the_end", &Piano::in_the_end)
        .Field("pirates_of_caribian", &Piano::pirates_of_caribian)
        .Field("do_re_me", &Piano::do_re_me)
        .Field("clocks", &Piano::clocks)
        .Field("temple_of_time", &Piano::temple_of_time)
        .Field("twinkle_star", &Piano::twinkle_star)
        .Field("marry_had_a_little_lamb", &Piano::marry_had_a_little_lamb)
        .Operation("PlayTune", &Piano::PlayTune);
}

}  // namespace Orvo
