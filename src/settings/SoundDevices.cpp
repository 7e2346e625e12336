/*
 * Asks Qt for both device lists; either one being empty gives false.
 */
#include "settings/SoundDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

bool soundDevicesPresent()
{
    return !QMediaDevices::audioInputs().isEmpty() && !QMediaDevices::audioOutputs().isEmpty();
}
