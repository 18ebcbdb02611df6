/*
 * Holds the licence as one constant, which ensure_dxvk_with writes unchanged to LICENSE-dxvk.txt.
 */
#pragma once
// DXVK's licence text, installed beside its libraries and shown by the
// licence view.
namespace tl {

// Adjacent literals join into one string, so each line needs its own \n. The bytes E2 80 93 are an
// en dash in UTF-8; the space behind them also ends the last hex escape, which would otherwise
// take in following hex digits. The last clause forbids altering the notice, so keep the wording.
inline constexpr const char* kDxvkLicense =
    "                 Copyright (c) 2017 Philip Rebohle\n"
    "                 Copyright (c) 2019 Joshua Ashton\n"
    "\n"
    "                     zlib/libpng license\n"
    "\n"
    "This software is provided 'as-is', without any express or implied\n"
    "warranty. In no event will the authors be held liable for any damages\n"
    "arising from the use of this software.\n"
    "\n"
    "Permission is granted to anyone to use this software for any purpose,\n"
    "including commercial applications, and to alter it and redistribute it\n"
    "freely, subject to the following restrictions:\n"
    "\n"
    "\xE2\x80\x93 The origin of this software must not be misrepresented; you must not\n"
    "  claim that you wrote the original software. If you use this software\n"
    "  in a product, an acknowledgment in the product documentation would be\n"
    "  appreciated but is not required.\n"
    "\n"
    "\xE2\x80\x93 Altered source versions must be plainly marked as such, and must not\n"
    "  be misrepresented as being the original software.\n"
    "\n"
    "\xE2\x80\x93 This notice may not be removed or altered from any source distribution.\n";

}  // namespace tl
