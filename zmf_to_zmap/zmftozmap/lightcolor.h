// Colours of old light keys and the colour keys of new light entities. Old keys hold gamma-encoded byte components
// with a brightness ("r g b brightness", or eight numbers whose last four are the HDR values); new light entities
// want a gamma-encoded colour beside a linear brightness.
#pragma once

#include <mathlib/vector.h>

class KeyValues;

// The intensity of an old colour text on the 0-255 scale, linearised, brightness applied: one number is grey, three
// are a colour, four add the brightness. False for negative values (out 0 0 0) and for any other count (warned; out
// keeps the linearised first number).
bool ParseLightColorText(const char* text, Vector& out);
// As ParseLightColorText on the key's text (empty when missing), but the brightness stays apart in out.w (0 for one
// or three numbers).
bool ParseLightColorKey(KeyValues* values, const char* key, Vector4D& out);
// "_lightHDR", else "_light", brightness times "_LightScaleHDR"; every component divided by 255.
Vector4D ReadLightColor4(KeyValues* values);
// The same from "_ambientHDR", "_ambient" and "_AmbientScaleHDR".
Vector4D ReadAmbientColor4(KeyValues* values);
// A linear colour with its brightness folded in: the brightness key gets the largest component rounded up, the
// colour key the gamma-encoded colour divided by it. A black colour writes "0 0 0" and brightness 0.
void WriteLightColorKeys(KeyValues* values, const char* colorKey, const char* brightnessKey, const Vector& color);
// A quadruple of ReadLightColor4 or ReadAmbientColor4: gamma-encoded colour and its brightness as they are.
void WriteLightColor4Keys(KeyValues* values, const char* colorKey, const char* brightnessKey, const Vector4D& color);
