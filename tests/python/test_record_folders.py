"""korvab.read_records and korvab.pair_components: a folder read as korvab-spectra reads one, and the
horizontal components of a recording paired by its rule; the header fields the pairing goes by."""

import dataclasses
import shutil
import warnings

import numpy as np
import pytest

import korvab
from conftest import EXAMPLES, SOURCE

DATA = SOURCE / "tests" / "formats"
RECORDS = EXAMPLES / "records"
LOMA_360 = RECORDS / "loma_prieta_1989_sf_shafter_360.smc"
LOMA_270 = RECORDS / "loma_prieta_1989_sf_shafter_270.smc"


@pytest.mark.parametrize("path, station, event, azimuth, vertical", [
    (LOMA_360, "San Francisco, 1295 Shafter, F", "1989  10  18    0004", 0.0, False),
    (LOMA_270, "San Francisco, 1295 Shafter, F", "1989  10  18    0004", 270.0, False),
    (DATA / "data" / "nga_west2.AT2", "Fixture Station #3", "Test Valley-01, 1/2/2000", 90.0, False),
    (DATA / "data" / "cosmos_v2.v2", "XX-TEST", "01/01/2000, 00:00:00.0 UTC", 90.0, False),
])
def test_what_pairing_goes_by(path, station, event, azimuth, vertical):
    r = korvab.read_record(path)
    assert (r.station, r.event_time, r.azimuth, r.vertical) == (station, event, azimuth, vertical)


def test_a_record_without_header_fields():
    r = korvab.read_record(DATA / "data" / "values_blanks.txt", dt=0.02, units="g")
    assert (r.station, r.event_time, r.azimuth, r.vertical) == ("", "", None, False)


def same_record(a, b):
    """Two Records of one file are equal field by field, their arrays value by value."""
    for field in dataclasses.fields(korvab.Record):
        x, y = getattr(a, field.name), getattr(b, field.name)
        if isinstance(x, np.ndarray) or isinstance(y, np.ndarray):
            assert x is not None and y is not None and np.array_equal(x, y), field.name
            assert x.dtype == y.dtype, field.name
        else:
            assert x == y, field.name


@pytest.fixture
def downloads(tmp_path):
    """A folder as a new user has one: records of four layouts, a README, a PDF and a sub-folder,
    named so that byte order differs from the order of case-blind or natural sorting."""
    folder = tmp_path / "downloads"
    (folder / "sub").mkdir(parents=True)
    shutil.copy(LOMA_360, folder / "b360.smc")
    shutil.copy(LOMA_270, folder / "B270.smc")
    shutil.copy(DATA / "data" / "nga_west2.AT2", folder / "a10.AT2")
    shutil.copy(DATA / "data" / "nga_west2.AT2", folder / "a9.AT2")
    shutil.copy(DATA / "data" / "cosmos_v2.v2", folder / "_cosmos.v2")
    shutil.copy(RECORDS / "elcentro_ns.txt", folder / "elcentro.txt")
    shutil.copy(RECORDS / "README.md", folder / "README.md")
    (folder / "paper.pdf").write_bytes(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n")
    shutil.copy(LOMA_360, folder / "sub" / "inside.smc")
    return folder


def test_a_folder_in_name_order_without_what_is_not_a_record(downloads):
    with pytest.warns(korvab.KorvabWarning) as caught:
        records = korvab.read_records(downloads, dt=0.02, units="g")
    names = [r.path.rsplit("/", 1)[1] for r in records]
    assert names == ["B270.smc", "_cosmos.v2", "a10.AT2", "a9.AT2", "b360.smc", "elcentro.txt"]
    messages = [str(w.message) for w in caught]
    assert len(messages) == 2
    assert messages[0].startswith(str(downloads / "README.md")) and messages[0].endswith("; skipped: not a record")
    assert messages[1].startswith(str(downloads / "paper.pdf"))
    for r in records:
        same_record(r, korvab.read_record(r.path, dt=0.02, units="g"))
    assert records[-1].units == "g" and records[-1].dt == 0.02 and records[0].units == "cm/s2"


@pytest.mark.parametrize("threads", [1, 2, 7, None])
def test_any_number_of_threads_reads_the_same(downloads, threads):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korvab.KorvabWarning)
        expected = [korvab.read_record(r.path, dt=0.02, units="g") for r in korvab.read_records(downloads, dt=0.02,
                                                                                                  units="g")]
        got = korvab.read_records(downloads, dt=0.02, units="g", threads=threads)
    assert len(got) == len(expected)
    for a, b in zip(got, expected):
        same_record(a, b)


def test_files_and_folders_named_in_their_order(downloads):
    records = korvab.read_records([LOMA_270, downloads / "sub", str(LOMA_360)])
    assert [r.path for r in records] == [str(LOMA_270), str(downloads / "sub" / "inside.smc"), str(LOMA_360)]


@pytest.mark.parametrize("named, error, message", [
    ("README.md", ValueError, "README.md"),
    ("paper.pdf", ValueError, "paper.pdf"),
    ("absent.AT2", FileNotFoundError, "absent.AT2"),
])
def test_a_file_named_that_is_not_a_record(downloads, named, error, message):
    with pytest.raises(error, match=message):
        korvab.read_records([downloads / "b360.smc", downloads / named])
    with pytest.warns(korvab.KorvabWarning, match=message):
        records = korvab.read_records([downloads / "b360.smc", downloads / named], skip_unreadable=True)
    assert [r.path for r in records] == [str(downloads / "b360.smc")]


def test_the_arguments_are_checked_before_reading(downloads):
    with pytest.raises(ValueError, match="units must be"):
        korvab.read_records(downloads, units="ft/s2")
    with pytest.raises(ValueError, match="dt"):
        korvab.read_records(downloads, dt=0.0)
    with pytest.raises(ValueError, match="threads"):
        korvab.read_records(downloads, threads=0)


def test_an_empty_folder(tmp_path):
    assert korvab.read_records(tmp_path) == []


def test_the_loma_prieta_pair():
    with pytest.warns(korvab.KorvabWarning, match="README.md"):
        records = korvab.read_records(RECORDS, dt=0.02, units="g")
    p = korvab.pair_components(records)
    assert [(a.path, b.path) for a, b in p.pairs] == [(str(LOMA_270), str(LOMA_360))]
    assert p.pairs[0][0] is records[1] and p.pairs[0][1] is records[2]
    assert [r.path for r in p.alone] == [str(RECORDS / "elcentro_ns.txt")] and p.vertical == []
    assert p.notes == [f"{RECORDS / 'elcentro_ns.txt'}: no station, event time or orientation in its header to "
                       "pair it by; computed alone"]


def test_the_rule_on_real_headers():
    """The components of one recording as the readers give them, renamed: the vertical left out, a
    third horizontal making the pairing ambiguous, another event left alone."""
    r360, r270 = korvab.read_record(LOMA_360), korvab.read_record(LOMA_270)
    up = dataclasses.replace(r360, path="UP.smc", component="UP", azimuth=None, vertical=True)
    r090 = dataclasses.replace(r360, path="090.smc", component="90", azimuth=90.0)
    other = dataclasses.replace(r270, path="other.smc", event_time="1989  10  19    0004")
    p = korvab.pair_components([r360, up, r270])
    assert [(a.path, b.path) for a, b in p.pairs] == [(r360.path, r270.path)] and p.alone == []
    assert p.vertical == [up] and p.notes == ["UP.smc: vertical component, left out of RotD"]

    p = korvab.pair_components([r360, r270, r090])
    assert p.pairs == [] and [r.path for r in p.alone] == [r360.path, r270.path, "090.smc"]
    # 360 is perpendicular to both others: which pair is meant, the rule cannot tell.
    assert [n.split(": ")[0] for n in p.notes] == [r360.path, r270.path, "090.smc"]
    assert all("ambiguous (name the pair with --pair A,B); computed alone" in n for n in p.notes)

    p = korvab.pair_components([r360, other])
    assert p.pairs == [] and p.alone == [r360, other]
    assert p.notes[1] == "other.smc: no perpendicular partner of its station and event; computed alone"
    assert repr(korvab.pair_components([r360, r270])) == "ComponentPairs(1 pairs, 0 alone, 0 vertical)"


def test_only_records_are_paired():
    with pytest.raises(TypeError, match=r"records\[1\] is a str, not a Record"):
        korvab.pair_components([korvab.read_record(LOMA_360), "x.smc"])
    assert korvab.pair_components([]).pairs == []
