#!/usr/bin/env python3
"""Writes the factory preset files into resources/presets/.

Each preset is a small XML file: one PARAM element per host parameter, in
host order, with plain (not normalised) values spelled exactly as stored.
"""
import os
import sys

# Host parameter order; the preset files list them in this order.
PARAM_IDS = [
    "Bypass", "Input", "Output", "MidVolume", "SideVolume", "MSPostClip",
    "SafeLimiterMode", "Oversampling", "Ceiling", "Drive", "ClipMode",
    "DualMono", "OutputHPF", "OutputLPF",
]

# Values every factory preset shares.
COMMON = {
    "Bypass": "0.0",
    "Input": "0.0",
    "Output": "0.0",
    "MSPostClip": "0.0",
    "SafeLimiterMode": "1.0",
    "OutputLPF": "20000.0",
}

VARYING = ["MidVolume", "SideVolume", "Oversampling", "Ceiling", "Drive",
           "ClipMode", "DualMono", "OutputHPF"]

# File name -> values of VARYING, in that order.
PRESETS = [
    ("808 & Bass Smasher.nvx",
     ["0.0", "0.0", "0.0", "-2.265186309814453", "49.95999908447266", "6.0", "0.0", "0.0"]),
    ("808 Juice.nvx",
     ["0.0", "0.0", "0.0", "-2.265186309814453", "9.739999771118164", "2.0", "0.0", "0.0"]),
    ("A Taste Of Diode.nvx",
     ["0.0", "0.0", "0.0", "-2.265186309814453", "14.65999984741211", "4.0", "0.0", "0.0"]),
    ("A Taste Of Tube.nvx",
     ["0.0", "0.0", "0.0", "-2.265186309814453", "14.65999984741211", "2.0", "0.0", "0.0"]),
    ("Default.nvx",
     ["0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"]),
    ("Dirty Sides.nvx",
     ["0.0", "2.045436859130859", "0.0", "-1.03593635559082", "14.67999935150146", "4.0", "0.0", "0.0"]),
    ("Get That Loop Singing.nvx",
     ["0.0", "1.229062557220459", "2.0", "-0.5235013961791992", "50.36999893188477", "4.0", "1.0", "0.0"]),
    ("Kick Clip.nvx",
     ["0.0", "0.0", "0.0", "-0.9907464981079102", "25.1299991607666", "3.0", "0.0", "99.61915588378906"]),
    ("Master Push.nvx",
     ["0.0", "0.9631862640380859", "2.0", "-0.9909353256225586", "9.949999809265137", "6.0", "0.0", "0.0"]),
    ("Mix Bus Centre Focus.nvx",
     ["1.986937522888184", "0.0", "2.0", "-0.9909353256225586", "9.949999809265137", "1.0", "0.0", "0.0"]),
    ("Sample Revitalised.nvx",
     ["0.0", "1.229062557220459", "2.0", "-0.9903745651245117", "20.02000045776367", "2.0", "1.0", "0.0"]),
    ("Smashed Rooms.nvx",
     ["0.0", "0.0", "2.0", "-4.016439914703369", "89.63999938964844", "9.0", "1.0", "0.0"]),
    ("Snare Crack.nvx",
     ["0.0", "0.0", "0.0", "-0.9761209487915039", "49.62999725341797", "5.0", "0.0", "99.61915588378906"]),
    ("Subtle Tube Colour.nvx",
     ["0.0", "0.0", "0.0", "-1.038376808166504", "5.119999885559082", "2.0", "0.0", "0.0"]),
    ("Tracking Drums.nvx",
     ["0.0", "0.0", "2.0", "-0.9890642166137695", "20.43999862670898", "2.0", "0.0", "0.0"]),
    ("Very Excited Bass.nvx",
     ["0.0", "0.0", "0.0", "-2.97824764251709", "69.83000183105469", "8.0", "0.0", "99.61915588378906"]),
]


def preset_text(varying_values):
    values = dict(COMMON)
    values.update(zip(VARYING, varying_values))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", "<VANTORELLIParams>"]
    lines += ['  <PARAM id="%s" value="%s"/>' % (pid, values[pid]) for pid in PARAM_IDS]
    lines.append("</VANTORELLIParams>")
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "presets")
    os.makedirs(out_dir, exist_ok=True)
    for file_name, varying_values in PRESETS:
        # newline="" keeps LF line endings on every platform.
        with open(os.path.join(out_dir, file_name), "w", encoding="utf-8", newline="") as f:
            f.write(preset_text(varying_values))


if __name__ == "__main__":
    main()
