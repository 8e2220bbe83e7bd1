/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What the library's configure script would have found on Windows. */
