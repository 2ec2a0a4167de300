#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws Twinsift's interface images (one family: accent 100,119,255, text
# 38,52,76, backgrounds 245,247,250) into resources/images/*.svg.
# Run it after changing a shape: tools/make-images.py
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
ACCENT = "#6477FF"
ACCENT_HOVER = "#628DFF"
ACCENT_PRESS = "#3B59E9"
ACCENT_SOFT = "#EEF0FF"
TEXT = "#26344C"
MUTED = "#8A93A8"
LINE = "#E1E7EF"
LINE2 = "#E7EAF2"
BG = "#F5F7FA"
DISABLED = "#C9CFE3"


def svg(name, w, h, body):
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n{body}\n</svg>\n')


def rr(x, y, w, h, r, fill="none", stroke="none", sw=1, extra=""):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{fill}" '
            f'stroke="{stroke}" stroke-width="{sw}" {extra}/>')


os.makedirs(OUT, exist_ok=True)

# Title bar and tabs -------------------------------------------------------
svg("wheader", 800, 70, '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
    '<stop offset="0" stop-color="#FFFFFF"/><stop offset="1" stop-color="#FBFCFE"/></linearGradient></defs>'
    '<rect width="800" height="70" fill="url(#g)"/>')
# The selected tab takes the page colour and flares into the line below it.
tab_path = ("M0 40 C6 40 8 38 8 32 L8 12 C8 5.4 13.4 0 20 0 L170 0 C176.6 0 182 5.4 182 12 "
            "L182 32 C182 38 184 40 190 40 Z")
tab_edge = ("M0.5 40 C6 40 8.5 38 8.5 32 L8.5 12 C8.5 5.6 13.6 0.5 20 0.5 L170 0.5 C176.4 0.5 181.5 5.6 181.5 12 "
            "L181.5 32 C181.5 38 184 40 189.5 40")
svg("tab_on", 190, 40, f'<path d="{tab_path}" fill="{BG}"/>'
    f'<path d="{tab_edge}" fill="none" stroke="{LINE2}" stroke-width="1"/>'
    f'<rect x="80" y="0.5" width="30" height="2.5" rx="1.25" fill="{ACCENT}"/>')
svg("tab", 190, 40, rr(12, 6, 166, 28, 10, fill="#F3F5F9", extra='opacity="0.0"'))

# Window buttons -----------------------------------------------------------
def winbtn(name, glyph):
    for suffix, fill, ink in (("", "#EDF0F5", TEXT), ("_hover", "#DDE2EC", TEXT)):
        if name == "win_close" and suffix == "_hover":
            fill, ink = "#FF6B6B", "#FFFFFF"
        svg(name + suffix, 24, 24, f'<circle cx="12" cy="12" r="12" fill="{fill}"/>'
            f'<g fill="none" stroke="{ink}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">{glyph}</g>')

winbtn("win_close", '<path d="M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5"/>')
winbtn("win_min", '<path d="M8 12.5 L16 12.5"/>')
winbtn("win_max", '<rect x="8" y="8" width="8" height="8" rx="1.5"/>')
winbtn("win_restore", '<rect x="7.5" y="9.5" width="7" height="7" rx="1.5"/><path d="M10 7.5 L15 7.5 C15.8 7.5 16.5 8.2 16.5 9 L16.5 14"/>')

winbtn("win_menu", '<path d="M8 9 L16 9 M8 12 L16 12 M8 15 L16 15"/>')

# The mark: two twin sheets, one lifted.
logo = (f'<rect x="3" y="6" width="14" height="16" rx="3.5" fill="#B7C0FF"/>'
        f'<rect x="8" y="2" width="14" height="16" rx="3.5" fill="{ACCENT}"/>'
        f'<path d="M11.5 10.5 L14 13 L18.5 7.5" fill="none" stroke="#FFFFFF" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>')
svg("logo", 24, 24, logo)

# Application icon (the launcher, the window, the About window): the logo's two
# sheets in white on an accent plate, 128 units square. It is installed as
# the hicolor icon org.twinsift.Twinsift, and the build renders it to PNG.
svg("appicon", 128, 128,
    '<defs><linearGradient id="plate" x1="0" y1="0" x2="0" y2="1">'
    '<stop offset="0" stop-color="#7C8CFF"/><stop offset="1" stop-color="#4F62EA"/></linearGradient></defs>'
    '<rect x="8" y="8" width="112" height="112" rx="26" fill="url(#plate)"/>'
    '<rect x="26" y="40" width="56" height="64" rx="14" fill="#FFFFFF" fill-opacity="0.55"/>'
    '<rect x="46" y="24" width="56" height="64" rx="14" fill="#FFFFFF"/>'
    f'<path d="M60 58 L70 68 L88 46" fill="none" stroke="{ACCENT}" stroke-width="7.2" '
    'stroke-linecap="round" stroke-linejoin="round"/>')

# Start page drop target ---------------------------------------------------
def addbg(name, fill, stroke, dash, badge):
    body = (rr(1, 1, 238, 198, 22, fill=fill, stroke=stroke, sw=2, extra=f'stroke-dasharray="{dash}"') +
            # folder
            f'<path d="M86 70 C86 65.6 89.6 62 94 62 L108 62 L116 70 L146 70 C150.4 70 154 73.6 154 78 L154 124 '
            f'C154 128.4 150.4 132 146 132 L94 132 C89.6 132 86 128.4 86 124 Z" fill="{ACCENT_SOFT}" stroke="{ACCENT}" stroke-width="3" stroke-linejoin="round"/>'
            f'<path d="M86 84 L154 84" stroke="{ACCENT}" stroke-width="3"/>'
            f'<circle cx="150" cy="128" r="15" fill="{badge}"/>'
            f'<path d="M150 121 L150 135 M143 128 L157 128" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round"/>')
    svg(name, 240, 200, body)

addbg("addbg", "#FFFFFF", "#AEB8FF", "7 6", ACCENT)
addbg("addbg_hover", "#F8F9FF", ACCENT, "7 6", ACCENT_HOVER)
addbg("addbg_press", ACCENT_SOFT, ACCENT_PRESS, "7 6", ACCENT_PRESS)

# Text buttons -------------------------------------------------------------
def textbtn(name, w, h, states):
    for suffix, (fill, stroke) in states.items():
        svg(name + suffix, w, h, rr(0.75, 0.75, w - 1.5, h - 1.5, (h - 1.5) / 2, fill=fill, stroke=stroke, sw=1.5))

textbtn("btn_sec", 110, 34, {"": ("#FFFFFF", ACCENT), "_hover": ("#F4F6FF", ACCENT_HOVER),
                             "_press": ("#E6EAFF", ACCENT_PRESS), "_disable": (DISABLED, DISABLED)})
textbtn("btn_pri", 110, 34, {"": (ACCENT, ACCENT), "_hover": ("#7888FF", "#7888FF"),
                             "_press": ("#4F62EA", "#4F62EA"), "_disable": (DISABLED, DISABLED)})
textbtn("btn_main", 170, 40, {"": (ACCENT, ACCENT), "_hover": ("#7888FF", "#7888FF"),
                              "_press": ("#4F62EA", "#4F62EA"), "_disable": (DISABLED, DISABLED)})

# Round icon buttons -------------------------------------------------------
def iconbtn(name, glyph):
    states = {"": ("#FFFFFF", LINE, TEXT), "_hover": ("#FFFFFF", ACCENT, ACCENT),
              "_press": (ACCENT_SOFT, ACCENT_PRESS, ACCENT_PRESS), "_disable": ("#F7F8FA", LINE, "#BFC5D2")}
    for suffix, (fill, stroke, ink) in states.items():
        svg(name + suffix, 30, 30, f'<circle cx="15" cy="15" r="14.25" fill="{fill}" stroke="{stroke}" stroke-width="1.5"/>'
            f'<g fill="none" stroke="{ink}" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round">{glyph}</g>')

iconbtn("btn_back", '<path d="M16.5 9.5 L11 15 L16.5 20.5"/>')
iconbtn("preview", '<path d="M7 15 C9 11 12 9.5 15 9.5 C18 9.5 21 11 23 15 C21 19 18 20.5 15 20.5 C12 20.5 9 19 7 15 Z"/>'
        '<circle cx="15" cy="15" r="2.6"/>')
iconbtn("locate", '<path d="M8 11 C8 10.2 8.7 9.5 9.5 9.5 L12.8 9.5 L14.6 11.3 L20.5 11.3 C21.3 11.3 22 12 22 12.8 L22 19 '
        'C22 19.8 21.3 20.5 20.5 20.5 L9.5 20.5 C8.7 20.5 8 19.8 8 19 Z"/><path d="M13 16 L17 16 M15.5 14.3 L17.2 16 L15.5 17.7"/>')

# Check boxes --------------------------------------------------------------
svg("option_no", 16, 16, rr(0.75, 0.75, 14.5, 14.5, 4, fill="#FFFFFF", stroke="#B9C1D6", sw=1.5))
svg("option_yes", 16, 16, rr(0, 0, 16, 16, 4.5, fill=ACCENT) +
    '<path d="M4.3 8.3 L7 11 L11.8 5.4" fill="none" stroke="#FFFFFF" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>')
svg("option_a", 16, 16, rr(0, 0, 16, 16, 4.5, fill=ACCENT) +
    '<path d="M4.5 8 L11.5 8" stroke="#FFFFFF" stroke-width="1.8" stroke-linecap="round"/>')

# Category icons (18 x 18, line style) -------------------------------------
def cat(name, glyph):
    svg(name, 18, 18, f'<g fill="none" stroke="{ACCENT}" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round">{glyph}</g>')

cat("all", '<rect x="2.5" y="2.5" width="5.5" height="5.5" rx="1.5"/><rect x="10" y="2.5" width="5.5" height="5.5" rx="1.5"/>'
    '<rect x="2.5" y="10" width="5.5" height="5.5" rx="1.5"/><rect x="10" y="10" width="5.5" height="5.5" rx="1.5"/>')
cat("ic_doc", '<path d="M4 3.5 C4 2.7 4.7 2 5.5 2 L10.5 2 L14 5.5 L14 14.5 C14 15.3 13.3 16 12.5 16 L5.5 16 C4.7 16 4 15.3 4 14.5 Z"/>'
    '<path d="M10.5 2 L10.5 5.5 L14 5.5"/><path d="M6.8 9 L11.2 9 M6.8 12 L11.2 12"/>')
cat("ic_video", '<rect x="2" y="3.5" width="14" height="11" rx="2.5"/><path d="M7.5 6.8 L11.5 9 L7.5 11.2 Z"/>')
cat("ic_music", '<path d="M7 13.5 L7 4 L15 2.5 L15 12"/><circle cx="5" cy="13.5" r="2"/><circle cx="13" cy="12" r="2"/>')
cat("ic_archive", '<rect x="2.5" y="3" width="13" height="4" rx="1.2"/><path d="M3.5 7 L3.5 14 C3.5 14.8 4.2 15.5 5 15.5 L13 15.5 '
    'C13.8 15.5 14.5 14.8 14.5 14 L14.5 7"/><path d="M7.5 10 L10.5 10"/>')
cat("ic_pic", '<rect x="2" y="3" width="14" height="12" rx="2.5"/><circle cx="6.5" cy="7" r="1.3"/><path d="M2.5 13 L7 9.5 L10 12 L12.5 10 L15.5 12.5"/>')
cat("ic_other", '<circle cx="4.5" cy="9" r="1.4"/><circle cx="9" cy="9" r="1.4"/><circle cx="13.5" cy="9" r="1.4"/>')

# Progress bar -------------------------------------------------------------
svg("bottom_prograss", 400, 8, rr(0, 0, 400, 8, 4, fill=LINE))
svg("animation_prograss", 400, 8, '<defs><linearGradient id="p" x1="0" y1="0" x2="1" y2="0">'
    f'<stop offset="0" stop-color="#8C9BFF"/><stop offset="1" stop-color="{ACCENT}"/></linearGradient></defs>'
    + rr(0, 0, 400, 8, 4, fill="url(#p)"))

# Bottom bar trash (end point of the selection animation).
svg("trash", 24, 24, f'<g fill="none" stroke="{MUTED}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">'
    '<path d="M4.5 7 L19.5 7"/><path d="M9.5 7 L9.5 4.5 L14.5 4.5 L14.5 7"/>'
    '<path d="M6.5 7 L7.5 19 C7.6 19.8 8.2 20.5 9 20.5 L15 20.5 C15.8 20.5 16.4 19.8 16.5 19 L17.5 7"/>'
    '<path d="M10.3 10.5 L10.6 17 M13.7 10.5 L13.4 17"/></g>')
# Tray menu rows ------------------------------------------------------------
# The row's frame, drawn over the menu's own background (light or dark): a
# faint outline only.
svg("border", 270, 36, rr(0.5, 0.5, 269, 35, 7, fill="none", stroke="#8A93A8", sw=1, extra='stroke-opacity="0.35"'))
# Eject (the glyph of media-eject) and free-memory buttons, 13 x 14.
svg("hover", 13, 14, f'<g fill="{MUTED}"><path d="M6.5 2 L12 8.2 L1 8.2 Z"/><rect x="1" y="10" width="11" height="2.2" rx="0.8"/></g>')
svg("clean_memory", 13, 14, f'<g fill="none" stroke="{MUTED}" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round">'
    '<path d="M10.5 5 A4.5 4.5 0 1 0 11 8.5"/><path d="M11 1.8 L11 5.2 L7.6 5.2"/></g>')
# The memory row's icon, 20 x 30: a memory module.
svg("freememory", 20, 30, rr(3, 4, 14, 22, 2.5, fill=ACCENT_SOFT, stroke=ACCENT, sw=1.5) +
    f'<g fill="{ACCENT}"><rect x="6" y="8" width="8" height="4" rx="1"/><rect x="6" y="14" width="8" height="4" rx="1"/></g>'
    f'<g stroke="{ACCENT}" stroke-width="1.2"><path d="M6 26 L6 28 M9 26 L9 28 M12 26 L12 28 M15 26 L15 28"/></g>')

# Preferences toolbar, 32 x 32, named like the panes ------------------------
def pane(name, glyph):
    svg(name, 32, 32, f'<g fill="none" stroke="{ACCENT}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">{glyph}</g>')

# Two sheets, one over the other: the duplicate finder's settings.
pane("duplicates_file", '<rect x="5" y="8" width="15" height="19" rx="3"/>'
     f'<rect x="12" y="4" width="15" height="19" rx="3" fill="{ACCENT_SOFT}"/><path d="M16 11 L23 11 M16 15 L23 15"/>')
# Three sliders: the preferences.
pane("preferences", '<path d="M6 9 L26 9 M6 16 L26 16 M6 23 L26 23"/>'
     f'<circle cx="12" cy="9" r="3" fill="{ACCENT_SOFT}"/><circle cx="21" cy="16" r="3" fill="{ACCENT_SOFT}"/>'
     f'<circle cx="10" cy="23" r="3" fill="{ACCENT_SOFT}"/>')

print("images written to", os.path.normpath(OUT))
