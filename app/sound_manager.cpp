/*
 * Plays feedback clips through one audio player, which is already set, found on the object or
 * added at creation. The sound methods go through PlayAt, which logs a warning and stays silent
 * when the player is gone.
 */
#include "app/sound_manager.h"

#include "platform/audio/audio_player.h"
#include "platform/object.h"

#include <spdlog/spdlog.h>

SoundManager* SoundManager::m_instance = nullptr;

void SoundManager::OnCreate() {
    m_instance = this;
    if (!m_audioSource)
        m_audioSource = object().GetComponent<platform::audio::AudioPlayer>();
    if (!m_audioSource)
        m_audioSource = &object().AddComponent<platform::audio::AudioPlayer>();
}

void SoundManager::OnDestroy() {
    // A newer manager may have replaced this one, and its pointer must survive.
    if (m_instance == this)
        m_instance = nullptr;
}

void SoundManager::PlayAt(const std::string& clip, float volume) {
    if (!m_audioSource || m_audioSource->IsDestroyed()) {
        spdlog::warn("SoundManager '{}': no audio player", object().Path());
        return;
    }
    m_audioSource->SetVolume(volume);
    m_audioSource->PlayOneShot(clip);
}

void SoundManager::WinSound() {
    PlayAt(m_winSound, 0.7f);
}
void SoundManager::PageFlipSound() {
    PlayAt(m_pageFlipSound, 0.7f);
}
void SoundManager::ButtonSound() {
    PlayAt(m_buttonSound, 0.5f);
}
void SoundManager::ErrorSound() {
    PlayAt(m_errorSound, 0.5f);
}
