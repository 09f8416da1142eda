"""The 60 slots of the MomentTable, in the order of the coefficient list
(src/moments/coefficient_list.h): the joint moments latest power first,
within a moment its terms sorted by rate letter then gap letter, the constant
term last. Generated code names slots through slot::<name> or by number, so
a slip here fails to compile or fails the generators' checks."""

SLOT_NAMES = []
for _prefix, _terms in [
        ("eg2", [""]), ("eg2G2", ["AW", ""]), ("eg4", [""]),
        ("eg2G2G2", ["AWAD", "AWBD", "AW", "AD", ""]),
        ("eg4G2", ["AD", "BD", ""]), ("eg2G4", ["AW", ""]), ("eg6", [""]),
        ("eg2G2G2G2", ["AWADAH", "AWADBH", "AWAD", "AWAHBD", "AWAH", "AWBDBH",
                       "AWBDCH", "AWBD", "AW", "ADAH", "ADBH", "AD", "AH", ""]),
        ("eg4G2G2", ["ADAH", "ADBH", "AD", "AHBD", "AH", "BDBH", "BDCH", "BD", ""]),
        ("eg2G4G2", ["AWAH", "AWBH", "AWCH", "AW", "AH", "BH", ""]),
        ("eg6G2", ["AH", "BH", "CH", ""]),
        ("eg2G2G4", ["AWAD", "AWBD", "AW", "AD", ""]),
        ("eg4G4", ["AD", "BD", ""]), ("eg2G6", ["AW", ""]), ("eg8", [""])]:
    SLOT_NAMES += [_prefix + "c" + _t for _t in _terms]
assert len(SLOT_NAMES) == 60

SLOT_INDEX = {name: k for k, name in enumerate(SLOT_NAMES)}
