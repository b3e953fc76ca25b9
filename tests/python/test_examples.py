"""Every example deck: the module's spectra of each motion are what the program computes of it, bit for
bit (korvab_deck_values, the program's own reading and computation), and what it prints: the report's
summary, times pages and tables, and the spectral data files, to their last printed digit."""

import re

import numpy as np
import pytest

import korvab
from conftest import DECKS, deck_values

FIELDS = ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa")


def module_spectra(m, standard):
    """korvab.spectra of a motion as the program read it (in g, with its factor)."""
    motion = {"dt": m["dt_factor"][0]} if m["uniform"] else {"time": m["time"]}
    periods = None if standard else m["periods"]
    return korvab.spectra(m["acc"], **motion, factor=m["dt_factor"][1], damping=m["damping"], periods=periods, precision="program")


def bits(a):
    return np.asarray(a, dtype=np.float32).view(np.uint32)


def printed(token):
    """A printed value and half a unit of its last digit, or of its seventh significant one: the
    program prints a float32 to seven significant digits at most, and zeros after them."""
    decimals = len(token.split(".")[1]) if "." in token else 0
    number = float(token)
    seventh = 0.5 * 10.0 ** (np.floor(np.log10(abs(number))) - 6) if number else 0.0
    return number, max(0.5 * 10.0 ** -decimals, seventh)


def assert_printed(tokens, values, what):
    for token, value in zip(tokens, np.ravel(values)):
        number, half = printed(token)
        assert abs(number - float(value)) <= half * (1 + 1e-6), f"{what}: printed {token}, computed {float(value)!r}"


def report_blocks(text):
    """The report's motion summaries, times-page lines and table rows, in the report's order."""
    number = r"(-?\d*\.\d+)"
    summary = re.findall(r"MAX\. (DISPLACEMENT|VELOCITY|ACCELERATION)\s*=\s*" + number + r".*?AT TIME =\s*" + number, text)
    g = re.findall(r"=\s*" + number + r" G'S\s+AT TIME =\s*" + number, text)
    times = re.findall(r"(?:CMPMAX|UCMPMX) PER =\s*" + number + r"\s+TIMES FOR MAXIMA --\s+TD =\s*" + number
                       + r"\s+TV =\s*" + number + r"\s+TA =\s*" + number, text)
    rows = re.findall(r"^\s+(\d+)\s+" + r"\s+".join([number] * 8) + r"\s*$", text, re.M)
    return summary, g, times, rows


@pytest.mark.parametrize("deck", DECKS, ids=[d.parent.name for d in DECKS])
def test_example_deck(deck, example):
    folder = example(deck.parent.name)
    standard = deck.read_text()[61:62] != "U"  # column 62 of the option card
    motions = deck_values(folder, deck.name)
    assert motions
    report = folder / (deck.stem + ".lst")
    korvab.run(deck.name, report.name, cwd=folder)
    summary, g, times, rows = report_blocks(report.read_text(errors="replace"))
    assert len(summary) == 3 * len(motions) and len(g) == len(motions)

    at = 0
    for index, m in enumerate(motions):
        s = module_spectra(m, standard)
        # Bit for bit what the program computes.
        for name in FIELDS:
            assert np.array_equal(bits(getattr(s, name)), bits(m[name])), f"motion {m['number']}: {name}"
        assert np.array_equal(bits(s.periods), bits(m["periods"]))
        assert np.array_equal(bits(s.frequency), bits(m["frequency"]))
        ground = [s.pgd, s.t_pgd, s.pgv, s.t_pgv, s.pga, s.t_pga, s.pga_g, s.period_limit]
        assert np.array_equal(bits(ground), bits(m["ground"]))

        # What the report prints.
        peaks = summary[3 * index:3 * index + 3]
        assert_printed([v for _, v, _ in peaks], [s.pgd, s.pgv, s.pga], "ground peaks")
        assert_printed([t for _, _, t in peaks], [s.t_pgd, s.t_pgv, s.t_pga], "times of the ground peaks")
        assert_printed(g[index], [s.pga_g, s.t_pga], "peak ground acceleration in g")
        nper, ndamp = s.periods.size, s.damping.size
        block_times = times[at:at + ndamp * nper]
        block_rows = rows[at:at + ndamp * nper]
        at += ndamp * nper
        assert len(block_rows) == ndamp * nper and len(block_times) == ndamp * nper
        assert [int(r[0]) for r in block_rows] == list(range(1, nper + 1)) * ndamp
        per = np.tile(s.periods, ndamp)
        frequency = np.tile(s.frequency, ndamp)
        assert_printed([t[0] for t in block_times], per, "times page periods")
        for k, name in enumerate(("t_rd", "t_rv", "t_aa")):
            assert_printed([t[k + 1] for t in block_times], getattr(s, name), f"times page {name}")
        assert_printed([r[1] for r in block_rows], per, "table periods")
        assert_printed([r[2] for r in block_rows], frequency, "table frequencies")
        for k, name in enumerate(FIELDS[:6]):
            assert_printed([r[k + 3] for r in block_rows], getattr(s, name), f"table {name}")

        # The spectral data files.
        if not m["write"]:
            continue
        for k, damp in enumerate(s.damping):
            thousandths = int(np.longdouble(damp) * 1000 + np.longdouble(np.float32(0.01)))
            f = korvab.read_spectral_file(folder / f"{m['stem']}.{thousandths:03d}")
            assert abs(float(f.damping) - float(damp)) <= 0.0005
            assert f.periods.size == nper
            for name, decimals in (("periods", 5), ("rd", 5), ("rv", 5), ("prv", 5), ("aa", 5), ("paa", 5), ("ratio", 5)):
                values = s.periods if name == "periods" else getattr(s, name)[k]
                # The file's digits, read back as float32 (one rounding more).
                read = getattr(f, name)
                tolerance = np.maximum(0.5e-5, 0.5 * 10.0 ** (np.floor(np.log10(np.abs(values) + 1e-30)) - 6))
                assert np.all(np.abs(read.astype(np.float64) - values) <= tolerance * (1 + 1e-6) + np.spacing(read)), name
