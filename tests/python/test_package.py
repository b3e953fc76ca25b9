"""The package's names: dir(korvab) lists what __all__ exports and private names alone (the modules the
package uses are imported under private names), and docs/python.md names every export."""

import re

import korvab
from conftest import SOURCE


def test_public_names_are_the_exports():
    public = {name for name in dir(korvab) if not name.startswith("_")}
    assert public <= set(korvab.__all__), sorted(public - set(korvab.__all__))
    assert all(hasattr(korvab, name) for name in korvab.__all__)
    assert len(set(korvab.__all__)) == len(korvab.__all__)


def test_every_export_is_documented():
    doc = (SOURCE / "docs" / "python.md").read_text()
    missing = [name for name in korvab.__all__ if not re.search(rf"\bkorvab\.{name}\b", doc)]
    assert not missing
