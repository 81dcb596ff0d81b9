// Old fog controllers become gradient fog entities of the brix game; their inputs get the new names.
#pragma once

class KeyValues;

// "env_fog_controller" with the brix mod: class, renamed keys, fixed gradient settings and the keys that go. Nothing
// for any other mod.
void ConvertFogController(KeyValues* block);
// The new name of a fog controller input (letter case ignored); null when the new entity has none.
const char* FindFogControllerInput(const char* oldInput);
