// Attribute set-up shared by the imported probe box and its probes.
#pragma once

class CBaseToolAttr;

// The five probe-type choices, "Reverb Probe" 0 to "Materials Probe" 4.
void AddCalderAudioProbeTypeChoices(CBaseToolAttr* attribute);
