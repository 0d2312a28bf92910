// The demo data set's sounds, synthesised here: menu and console sounds, weapon, explosion,
// pickup and aircraft sounds under "Audio", an engine loop in each demo chopper folder, and the
// menu music "Audio\Intro.OGG".
#pragma once

#include <string>

// Writes every sound under outDir. False with a message in error when a file cannot be written.
bool WriteDemoSounds(const std::string& outDir, std::string* error);
