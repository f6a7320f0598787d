/*
 * Picks one sound driver and passes the game's sound calls on through its table. The current
 * driver pointer is the only state: a successful open sets it, velk_sound_close clears it, and the
 * forwarding functions look at it first. Open a device before creating sounds, and free the sounds
 * before closing it.
 */
#include "platform/sound_driver.h"

#include "platform/log_options.h"

const SoundDriver* const velk_sound_drivers[3] = {&velk_waveout_driver, &velk_dsound_driver, &velk_readback_driver};

const SoundDriver* velk_current_sound_driver = nullptr;

VelkSoundDevice* velk_sound_open(VelkWindow* window) {
    // A second open is refused without disturbing the driver in use.
    if (velk_current_sound_driver) return nullptr;
    // A DirectSound failure falls through to waveOut, so NULL means that each driver was either
    // switched off or failed to open.
    if (velk_option_bool("dsnd", 1)) {
        VelkSoundDevice* device = velk_dsound_driver.open(window);
        if (device) {
            velk_current_sound_driver = &velk_dsound_driver;
            return device;
        }
    }
    if (velk_option_bool("waveout", 1)) {
        VelkSoundDevice* device = velk_waveout_driver.open(window);
        if (device) {
            velk_current_sound_driver = &velk_waveout_driver;
            return device;
        }
    }
    return nullptr;
}

VelkSoundDevice* velk_sound_open_readback(VelkWindow* window, int rate, int frames) {
    // The mixer's voice lists are shared by the drivers that use it, so
    // recording cannot start beside another driver.
    if (velk_current_sound_driver) {
        velk_log("Can't open readback audio, another driver is open\n");
        return nullptr;
    }
    VelkSoundDevice* device = velk_readback_driver.open_readback(window, rate, frames);
    // Set only on success, so a failed open leaves the way free for another try.
    if (device) velk_current_sound_driver = &velk_readback_driver;
    return device;
}

void velk_sound_close(VelkSoundDevice* device) {
    if (!velk_current_sound_driver) return;
    // The driver closes its device while still current; clearing the pointer afterwards permits a
    // new open. The device must be the one this driver's open returned, as that is not checked
    // here.
    velk_current_sound_driver->close(device);
    velk_current_sound_driver = nullptr;
}

int velk_sound_update(VelkSoundDevice* device) {
    return velk_current_sound_driver ? velk_current_sound_driver->update(device) : 0;
}

const uint8_t* velk_sound_read(VelkSoundDevice* device) {
    return velk_current_sound_driver ? velk_current_sound_driver->read(device) : nullptr;
}

VelkSound* velk_sound_create(VelkSoundDevice* device, int length, const uint8_t* samples, int rate) {
    // Only a missing driver is caught here; the device, length and rate reach the driver as they
    // are.
    return velk_current_sound_driver ? velk_current_sound_driver->create(device, length, samples, rate) : nullptr;
}

VelkSound* velk_sound_clone(VelkSound* sound) {
    return velk_current_sound_driver && sound ? velk_current_sound_driver->clone(sound) : nullptr;
}

void velk_sound_free(VelkSound* sound) {
    // After velk_sound_close this does nothing, because the table that could free the sound is no
    // longer current.
    if (velk_current_sound_driver && sound) velk_current_sound_driver->free(sound);
}

int velk_sound_play(VelkSound* sound) {
    return velk_current_sound_driver && sound ? velk_current_sound_driver->play(sound) : 0;
}

int velk_sound_stop(VelkSound* sound) {
    return velk_current_sound_driver && sound ? velk_current_sound_driver->stop(sound) : 0;
}

int velk_sound_set_rate(VelkSound* sound, int rate) {
    return velk_current_sound_driver && sound ? velk_current_sound_driver->set_rate(sound, rate) : 0;
}

int velk_sound_set_volume(VelkSound* sound, int volume) {
    return velk_current_sound_driver && sound ? velk_current_sound_driver->set_volume(sound, volume) : 0;
}

int velk_sound_set_pan(VelkSound* sound, int pan) {
    return velk_current_sound_driver && sound ? velk_current_sound_driver->set_pan(sound, pan) : 0;
}

int velk_sound_set_loop(VelkSound* sound, int flag) {
    return velk_current_sound_driver && sound ? velk_current_sound_driver->set_loop(sound, flag) : 0;
}

int velk_sound_get_position(VelkSound* sound) {
    // A result of 0 may be the start of the sound as well as a missing driver or sound.
    return velk_current_sound_driver && sound ? velk_current_sound_driver->get_position(sound) : 0;
}

int velk_sound_write(VelkSound* sound, int length, const uint8_t* bytes, int position) {
    // Length and position are passed on unchecked, so their range is a matter between the caller
    // and the driver.
    return velk_current_sound_driver && sound ? velk_current_sound_driver->write(sound, length, bytes, position)
                                              : 0;
}
