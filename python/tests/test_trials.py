"""Trials as labs record them, from Python: a lab's export read with its own
columns and words, pandas' own output read back, near-miss names refused,
the writer's files read back byte for byte, and typed letters scored."""
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import qel

ROOT = Path(__file__).resolve().parent.parent.parent
EXAMPLE = ROOT / "examples" / "data" / "example_trials.csv"

LAB = ("Subject,block,cue,exposure_frames,mask,display,reported,rt\n"
       "S1,1,left,3,mask,TD,1,412.50\n"
       "S1,2,none,5,NoMask,TD,,\n")
LAB_OPTIONS = dict(columns={"participant": "Subject", "condition": "cue", "exposure": "exposure_frames",
                            "masked": "mask"},
                   masked_words="mask", unmasked_words=["nomask"], exposure_unit="frames", refresh_rate=100)


def written(tmp_path, text, name="t.csv"):
    path = tmp_path / name
    path.write_bytes(text.encode())
    return path


@pytest.mark.parametrize("text, options, expected", [
    (LAB, LAB_OPTIONS,
     dict(participant=["S1", "S1"], condition=["left", "none"], exposure=[30.0, 50.0], masked=[True, False],
          display=["TD", "TD"], reported=["1", ""], block=["1", "2"], rt=["412.50", ""])),
    ("participant,exposure,masked,display,reported\n7,10,True,T,1\n12,20,False,T,\n",
     {}, dict(participant=[7, 12], exposure=[10.0, 20.0], masked=[True, False], reported=["1", ""])),
    ("participant,exposure,masked,display,reported\n007,10,1.0,T,1\n7,20,0.0,T,\n",
     {}, dict(participant=["007", "7"], masked=[True, False])),
    ("\ufeffexposure,masked,display,reported,note\r\n10,yes,T,1,\"a, b\"\r\n", dict(masked_words=["yes"],
     unmasked_words=["no"]), dict(participant=[1], masked=[True], note=["a, b"])),
], ids=["lab export", "integer ids and True/False", "text ids and 1.0/0.0", "BOM, CRLF and yes/no"])
def test_lab_exports_give_their_values(tmp_path, text, options, expected):
    trials = qel.read_trials(written(tmp_path, text), **options)
    for column, values in expected.items():
        assert trials[column].tolist() == values, column
    # A DataFrame of the trials read is checked the same way; the reader's
    # options are for files.
    pd.testing.assert_frame_equal(qel.read_trials(trials), trials)
    if options:
        with pytest.raises(ValueError, match="^The reader's options apply to a CSV file; trials in a DataFrame"):
            qel.read_trials(trials, **options)


@pytest.mark.parametrize("text, options, message", [
    ("subject,exposure,display,reported\n1,5,T,1\n", {},
     ':1:1: column "subject" looks like "participant", which the header lacks; rename it "participant", or name '
     "it as the participant column in the reader's options"),
    ("exposure,display,reported,cue\n5,T,1,x\n", {}, ':1:4: column "cue" looks like "condition"'),
    ("exposure,display,reported\n-2,T,1\n", dict(exposure_unit="frames", refresh_rate=60),
     ":2:1: exposure -2 is negative; it is a duration in frames"),
    ("exposure,masked,display,reported\n5,on,T,1\n", dict(masked_words=["mask", "m"], unmasked_words="nomask"),
     ':2:2: masked "on" must be "mask" or "m" (masked) or "nomask" (unmasked)'),
])
def test_near_misses_and_bad_values_are_refused(tmp_path, text, options, message):
    path = written(tmp_path, text)
    with pytest.raises(qel.DataError) as raised:
        qel.read_trials(path, **options)
    assert str(raised.value).startswith(str(path) + message)


@pytest.mark.parametrize("options, error, message", [
    (dict(exposure_unit="frames"), ValueError,
     "refresh_rate must be a positive number of frames per second (Hz) when the exposure is in frames"),
    (dict(refresh_rate=60), ValueError, 'refresh_rate is given, but the exposure is in ms; set exposure_unit to "frames"'),
    (dict(exposure_unit="s"), ValueError, 'exposure_unit "s" must be "ms" or "frames"'),
    (dict(masked_words=["1"], unmasked_words=["1"]), ValueError, 'the word "1" is among both the masked and the unmasked words'),
    (dict(columns={"subject": "id"}), ValueError, 'columns: "subject" is not a column of the model\'s; they are '
     "participant, condition, exposure, masked, display, reported"),
    (dict(columns=["participant"]), TypeError, "columns must be a dict from the model's column names to the file's"),
])
def test_bad_options_are_refused(options, error, message):
    with pytest.raises(error) as raised:
        qel.read_trials(EXAMPLE, **options)
    assert str(raised.value) == message


def test_a_dataframe_with_a_synonym_is_refused_naming_both():
    trials = qel.read_trials(EXAMPLE).rename(columns={"participant": "subject"})
    with pytest.raises(qel.DataError, match='^trials, column \'subject\': column "subject" looks like "participant"'):
        qel.fit(trials)


def test_pandas_output_reads_back(tmp_path):
    trials = qel.read_trials(EXAMPLE).assign(rt="300")
    design = trials.drop(columns="reported")
    simulated = qel.simulate(design, qel.Parameters(C=40, w=[0.25] * 4, capacity=[0.1, 0.2, 0.3, 0.2, 0.2]),
                             seed=3)
    for frame in (trials, simulated):
        path = tmp_path / "pandas.csv"
        frame.to_csv(path, index=False)
        back = qel.read_trials(path)
        pd.testing.assert_frame_equal(back, frame.assign(rt=back.rt))
    # A masked column with a gap is what pandas makes floats of.
    floats = trials.assign(masked=trials.masked.astype(float))
    pd.testing.assert_frame_equal(qel.read_trials(floats), trials)


def test_labels_written_by_pandas_keep_their_spaces(tmp_path):
    # pandas quotes "A " only when it must, so the reader keeps unquoted
    # spaces in labels and text columns: two participants of 40 trials, as
    # in the DataFrame; the model's columns may still carry spaces.
    trials = qel.read_trials(EXAMPLE).head(80).assign(participant=["A"] * 40 + ["A "] * 40,
                                                       condition=[" cue"] * 80, note="  ")
    path = tmp_path / "pandas.csv"
    trials.to_csv(path, index=False)
    assert "\nA ," in path.read_text()
    back = qel.read_trials(path)
    pd.testing.assert_frame_equal(back, trials[back.columns])
    assert back.participant.value_counts().to_dict() == {"A": 40, "A ": 40}
    spaced = tmp_path / "spaced.csv"
    spaced.write_text("participant, exposure ,display,reported\nA , 50 , TD ,1 \n")
    assert qel.read_trials(spaced).iloc[0][["participant", "exposure", "display", "reported"]].tolist() == \
        ["A ", 50.0, "TD", "1"]


def test_an_exposure_of_durations_is_read_in_ms():
    frame = pd.DataFrame({"exposure": pd.to_timedelta([0.05, 0.2, 90], unit="s"), "display": ["TD"] * 3,
                          "reported": ["1", "", "1"]})
    assert qel.read_trials(frame).exposure.tolist() == [50.0, 200.0, 90000.0]
    frame.loc[1, "exposure"] = pd.NaT
    with pytest.raises(qel.DataError, match="^trials row 1, column 'exposure': exposure is empty$"):
        qel.read_trials(frame)


def test_integer_ids_match_the_fits():
    trials = qel.read_trials(EXAMPLE)
    trials["participant"] = trials.participant.map({"p01": "7", "p02": "12"})
    trials = qel.read_trials(trials)
    assert trials.participant.dtype == np.int64
    fits = qel.fit(trials, sigma=0, equal_weights=True)
    for f in fits:
        assert (trials.participant == f.participant).sum() == f.n_trials


def test_written_trials_read_back_byte_for_byte(tmp_path):
    odd = ("participant,condition,exposure,masked,display,reported,rt,note\n"
           "007,cue,10,1,TDT.,1 3,0.1,\n"
           "7,cue,0.1,0,TDT.,,2e-05,\"say \"\"hi\"\", twice\"\n"
           "\" A\",no cue,1e+100,1,TDT.,3,x,\"\tTab\"\n"
           "Zoë,\"a,b\",33.333333333333336,0,TDT.,1,,\"\"\"quoted\"\"\"\n")
    source = written(tmp_path, odd, "odd.csv")
    trials = qel.read_trials(source)
    assert trials.participant.tolist() == ["007", "7", " A", "Zoë"]
    copy = tmp_path / "copy.csv"
    qel.write_trials(trials, copy)
    assert copy.read_bytes() == source.read_bytes()
    qel.write_trials(source, copy)
    assert copy.read_bytes() == source.read_bytes()
    # Integer ids and simulated trials with their extra columns.
    lab = qel.read_trials(EXAMPLE).assign(participant=lambda t: t.participant.map({"p01": 7, "p02": 12}),
                                          block=lambda t: (t.index // 10).astype(str))
    simulated = qel.simulate(lab, qel.Parameters(C=40, w=[0.25] * 4, capacity=[0.1, 0.2, 0.3, 0.2, 0.2]), seed=1)
    for frame in (lab, simulated):
        qel.write_trials(frame, copy)
        first = copy.read_bytes()
        back = qel.read_trials(copy)
        pd.testing.assert_frame_equal(back, frame.reset_index(drop=True))
        qel.write_trials(back, copy)
        assert copy.read_bytes() == first
    # Written whole: no temporary file is left beside them.
    assert sorted(p.name for p in tmp_path.iterdir()) == ["copy.csv", "odd.csv"]


def test_the_writer_refuses_what_cannot_read_back(tmp_path):
    trials = qel.read_trials(EXAMPLE)
    with pytest.raises(qel.DataError, match="^trial 2: participant holds a line break"):
        qel.write_trials(trials.assign(participant=["a"] + ["b\nc"] * (len(trials) - 1)), tmp_path / "x.csv")
    with pytest.raises(qel.DataError, match='^trials, column \'cue\': column "cue" looks like "condition"'):
        qel.write_trials(trials.assign(cue="x"), tmp_path / "x.csv")
    missing = tmp_path / "no_such_folder" / "x.csv"
    with pytest.raises(OSError, match="^" + str(missing) + ": cannot write the file: No such file"):
        qel.write_trials(trials, missing)
    assert list(tmp_path.iterdir()) == []


def test_typed_letters_become_reported_positions():
    scores = qel.score_typed(["KXBRMF", "KXBRMF", "AB.CDD"], ["RBRBRB", "RBRBRB", "RBXRBB"],
                             ["kbm", "KZXKB", "C A D"], target_code="R")
    assert scores.to_dict("list") == {
        "display": ["TDTDTD", "TDTDTD", "TD.TDD"], "reported": ["1 3 5", "1 3", "1 4"],
        "intrusions": [0, 1, 0], "distractor_reports": [0, 1, 1], "repeats": [0, 1, 0]}
    by_position = qel.score_typed(pd.Series(["ABC", "ABC"]), ["1 3", "2"], ["cb", "-"])
    assert by_position.reported.tolist() == ["3", ""] and by_position.distractor_reports.tolist() == [1, 0]
    with pytest.raises(qel.DataError, match='^trial 2: shown "AB" has 2 positions; the other trials have 3$'):
        qel.score_typed(["ABC", "AB"], ["1", "1"], ["A", "A"])
    with pytest.raises(qel.DataError, match=r"^trial 2: typed \"a\": 'a' is shown at positions 1 and 3 \(targets\); "
                                            "which of them was reported cannot be told$"):
        qel.score_typed(["ABC", "ABA"], ["RRB", "RRR"], ["A", "a"], target_code="R")
    with pytest.raises(TypeError, match="typed must be a sequence of strings"):
        qel.score_typed(["ABC"], ["1"], [None])


def test_typed_letters_are_characters_not_bytes():
    # Ä and Greek letters are one position each; only a to z match in either case.
    scores = qel.score_typed(["ÄBCD", "ΑΒΓΔ"], ["1 3", "1 3"], ["C", "γΓΒ"])
    assert scores.to_dict("list") == {
        "display": ["TDTD", "TDTD"], "reported": ["3", "3"], "intrusions": [0, 1], "distractor_reports": [0, 1],
        "repeats": [0, 0]}
    assert qel.score_typed(["ΑΒΓ"], ["ΚΜΚ"], ["Γ"], target_code="Κ").reported.tolist() == ["3"]
    with pytest.raises(qel.DataError, match="^trial 1: typed \"α\": 'α' is shown at positions 1 and 3 \\(targets\\); "
                                            "which of them was reported cannot be told$"):
        qel.score_typed(["αβα"], ["1 3"], ["α"])
    with pytest.raises(qel.DataError, match=r"^trial 1: shown \"A\u0308B\": character 2 is a combining mark \(U\+0308\)"):
        qel.score_typed(["A\u0308B"], ["1"], ["A"])
    with pytest.raises(ValueError, match="^target_code ΚΜ must be one character$"):
        qel.score_typed(["ΑΒΓ"], ["ΚΜΚ"], ["Γ"], target_code="ΚΜ")


def test_the_shipped_lab_export_scores_to_the_experiment():
    lab = pd.read_csv(ROOT / "examples" / "data" / "lab_export.csv", dtype=str, keep_default_na=False)
    scores = qel.score_typed(lab.letters, lab.colours, lab.typed, target_code="R")
    experiment = qel.read_trials(ROOT / "examples" / "data" / "example_experiment.csv")
    assert scores.display.tolist() == experiment.display.tolist()
    assert scores.reported.tolist() == experiment.reported.tolist()
    assert scores[["intrusions", "distractor_reports", "repeats"]].sum().tolist() == [100, 31, 78]
