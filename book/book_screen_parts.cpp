/*
 * Starts a page turn on the on-screen book and plays its sound; a missing animator or sound
 * manager skips only its own half.
 */
#include "book/book_screen_parts.h"

#include "app/sound_manager.h"
#include "platform/animation/animator.h"

void TurnOnScreenBook(platform::animation::Animator* book, const std::string& trigger) {
    if (book)
        book->SetTrigger(trigger);
    if (auto* sounds = SoundManager::m_instance)
        sounds->PageFlipSound();
}
