"""The change job's account and words, on small fixtures: the first line two
outputs differ in, the sentences that say what the change did to its
numbers (a line one side lacks, a change smaller than a ratio's digits),
and what the job does not compare."""

import unittest

from report.jobs.change import account as change_account
from report.jobs.change import words as change_words
from report.jobs.change.figures import Program, Summary


class WhatTheChangeDid(unittest.TestCase):
    def test_the_first_line_two_outputs_differ_in(self):
        for before, after, found in [
            (b"a\nb\n", b"a\nb\n", None),
            (b"a\nb\n", b"a\nc\n", (2, "b", "c")),
            (b"a\n", b"a\nb\n", (2, "", "b")),
            (b"a", b"a\n", (2, None, "")),
            (b"x\n", b"", (1, "x", "")),
        ]:
            with self.subTest(before=before, after=after):
                self.assertEqual(found, change_account.first_difference(before, after))

    def test_words_that_say_their_numbers(self):
        # A line one side lacks is said to be missing, never None.
        summary = Summary(programs={"p": Program(state="changed", stdout_same=False,
                                                 first_difference=[7, "Hotovo.", None])},
                          sweeps=[], computations=[])
        self.assertEqual(["p prints other bytes after the change: line 7, 'Hotovo.' before, "
                          "(no line 7) after"], change_words.change_headlines(summary))
        # A change smaller than a ratio's digits is said to the digits
        # that show it.
        for before, after, said in [(1000000, 999800, "0.02 % fewer"),
                                    (1000, 1003, "0.3 % more"),
                                    (6914247875, 3457123937, "2.0 times fewer"),
                                    (100, 118, "1.18 times as many")]:
            with self.subTest(said):
                self.assertEqual(said, change_words.how_many(before, after))
        self.assertEqual("5 → 5 (the same)", change_words._change_of(5, 5))

    def test_what_is_not_compared_is_said(self):
        said = change_words.outside_words(Summary(outside=["tools", "CMakeLists.txt"],
                                                  golden=["p"]))
        self.assertIn("tools/ and CMakeLists.txt differ from the baseline's: both versions are "
                      "built and counted with the working tree's, so what the difference does "
                      "is not measured", said)
        self.assertIn("the golden files of p differ", said)
        self.assertIsNone(change_words.outside_words(Summary(outside=[], golden=[])))


if __name__ == "__main__":
    unittest.main()
