#!/usr/bin/env python3
"""Generates cad/model/ral.table.h, the RAL Classic table, from ral-classic.csv.

usage: tools/gen_ral_table.py [CSV] [OUT]
The CSV holds number, English name, one RGB triple and CMYK per colour. German names are the
standard's; Dutch and French ones are given where known for certain, else the English one is
used. Rows fixed by the program's colour table override the CSV. The second triple equals the
first where only one is known.
"""
import csv
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CSV = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "shared", "data", "ral", "ral-classic.csv")  # repo/../shared
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "cad", "model", "ral.table.h")

GERMAN = """1000 Grünbeige;1001 Beige;1002 Sandgelb;1003 Signalgelb;1004 Goldgelb;1005 Honiggelb;
1006 Maisgelb;1007 Narzissengelb;1011 Braunbeige;1012 Zitronengelb;1013 Perlweiß;1014 Elfenbein;
1015 Hellelfenbein;1016 Schwefelgelb;1017 Safrangelb;1018 Zinkgelb;1019 Graubeige;1020 Olivgelb;
1021 Rapsgelb;1023 Verkehrsgelb;1024 Ockergelb;1026 Leuchtgelb;1027 Currygelb;1028 Melonengelb;
1032 Ginstergelb;1033 Dahliengelb;1034 Pastellgelb;1035 Perlbeige;1036 Perlgold;1037 Sonnengelb;
2000 Gelborange;2001 Rotorange;2002 Blutorange;2003 Pastellorange;2004 Reinorange;
2005 Leuchtorange;2007 Leuchthellorange;2008 Hellrotorange;2009 Verkehrsorange;
2010 Signalorange;2011 Tieforange;2012 Lachsorange;2013 Perlorange;3000 Feuerrot;3001 Signalrot;
3002 Karminrot;3003 Rubinrot;3004 Purpurrot;3005 Weinrot;3007 Schwarzrot;3009 Oxidrot;
3011 Braunrot;3012 Beigerot;3013 Tomatenrot;3014 Altrosa;3015 Hellrosa;3016 Korallenrot;
3017 Rosé;3018 Erdbeerrot;3020 Verkehrsrot;3022 Lachsrot;3024 Leuchtrot;3026 Leuchthellrot;
3027 Himbeerrot;3031 Orientrot;3032 Perlrubinrot;3033 Perlrosa;4001 Rotlila;4002 Rotviolett;
4003 Erikaviolett;4004 Bordeauxviolett;4005 Blaulila;4006 Verkehrspurpur;4007 Purpurviolett;
4008 Signalviolett;4009 Pastellviolett;4010 Telemagenta;4011 Perlviolett;4012 Perlbrombeer;
5000 Violettblau;5001 Grünblau;5002 Ultramarinblau;5003 Saphirblau;5004 Schwarzblau;
5005 Signalblau;5007 Brillantblau;5008 Graublau;5009 Azurblau;5010 Enzianblau;5011 Stahlblau;
5012 Lichtblau;5013 Kobaltblau;5014 Taubenblau;5015 Himmelblau;5017 Verkehrsblau;
5018 Türkisblau;5019 Capriblau;5020 Ozeanblau;5021 Wasserblau;5022 Nachtblau;5023 Fernblau;
5024 Pastellblau;5025 Perlenzian;5026 Perlnachtblau;6000 Patinagrün;6001 Smaragdgrün;
6002 Laubgrün;6003 Olivgrün;6004 Blaugrün;6005 Moosgrün;6006 Grauoliv;6007 Flaschengrün;
6008 Braungrün;6009 Tannengrün;6010 Grasgrün;6011 Resedagrün;6012 Schwarzgrün;6013 Schilfgrün;
6014 Gelboliv;6015 Schwarzoliv;6016 Türkisgrün;6017 Maigrün;6018 Gelbgrün;6019 Weißgrün;
6020 Chromoxidgrün;6021 Blassgrün;6022 Braunoliv;6024 Verkehrsgrün;6025 Farngrün;6026 Opalgrün;
6027 Lichtgrün;6028 Kieferngrün;6029 Minzgrün;6032 Signalgrün;6033 Minttürkis;
6034 Pastelltürkis;6035 Perlgrün;6036 Perlopalgrün;7000 Fehgrau;7001 Silbergrau;7002 Olivgrau;
7003 Moosgrau;7004 Signalgrau;7005 Mausgrau;7006 Beigegrau;7008 Khakigrau;7009 Grüngrau;
7010 Zeltgrau;7011 Eisengrau;7012 Basaltgrau;7013 Braungrau;7015 Schiefergrau;
7016 Anthrazitgrau;7021 Schwarzgrau;7022 Umbragrau;7023 Betongrau;7024 Graphitgrau;
7026 Granitgrau;7030 Steingrau;7031 Blaugrau;7032 Kieselgrau;7033 Zementgrau;7034 Gelbgrau;
7035 Lichtgrau;7036 Platingrau;7037 Staubgrau;7038 Achatgrau;7039 Quarzgrau;7040 Fenstergrau;
7042 Verkehrsgrau A;7043 Verkehrsgrau B;7044 Seidengrau;7045 Telegrau 1;7046 Telegrau 2;
7047 Telegrau 4;7048 Perlmausgrau;8000 Grünbraun;8001 Ockerbraun;8002 Signalbraun;
8003 Lehmbraun;8004 Kupferbraun;8007 Rehbraun;8008 Olivbraun;8011 Nussbraun;8012 Rotbraun;
8014 Sepiabraun;8015 Kastanienbraun;8016 Mahagonibraun;8017 Schokoladenbraun;8019 Graubraun;
8022 Schwarzbraun;8023 Orangebraun;8024 Beigebraun;8025 Blassbraun;8028 Terrabraun;
8029 Perlkupfer;9001 Cremeweiß;9002 Grauweiß;9003 Signalweiß;9004 Signalschwarz;
9005 Tiefschwarz;9006 Weißaluminium;9007 Graualuminium;9010 Reinweiß;9011 Graphitschwarz;
9016 Verkehrsweiß;9017 Verkehrsschwarz;9018 Papyrusweiß;9022 Perlhellgrau;9023 Perldunkelgrau"""

# nr: (German, Dutch, French, English, triple 1, triple 2, CMYK), as the colour table fixes them.
FIXED = {
    1000: ("Grünbeige", "Groenbeige", "Beige vert", "Green beige", (214, 199, 148), (203, 185, 141), (10, 10, 50, 10)),
    3000: ("Feuerrot", "Vuurrood", "Rouge feu", "Flame red", (171, 31, 28), (146, 44, 34), (0, 100, 100, 20)),
    7016: ("Anthrazitgrau", "Antracietgrijs", "Gris anthracite", "Anthracite grey", (38, 46, 56), (54, 61, 65), (60, 30, 30, 80)),
    9005: ("Tiefschwarz", "Gitzwart", "Noir foncé", "Jet black", (3, 5, 10), (6, 7, 7), (100, 100, 100, 95)),
    9016: ("Verkehrsweiß", "Verkeerswit", "Blanc signalisation", "Traffic white", (252, 255, 255), (241, 241, 237), (3, 0, 0, 0)),
    9022: ("Perlhellgrau", "Parelmoerlichtgrijs", "Gris clair nacré", "Pearl light grey", (129, 141, 129), (129, 141, 129), (0, 0, 0, 0)),
}

NUMBERS = [int(x) for x in """1000 1001 1002 1003 1004 1005 1006 1007 1011 1012 1013 1014 1015 1016 1017 1018 1019 1020
1021 1023 1024 1026 1027 1028 1032 1033 1034 1035 1036 1037 2000 2001 2002 2003 2004 2005 2007 2008 2009 2010 2011
2012 2013 3000 3001 3002 3003 3004 3005 3007 3009 3011 3012 3013 3014 3015 3016 3017 3018 3020 3022 3024 3026 3027
3031 3032 3033 4001 4002 4003 4004 4005 4006 4007 4008 4009 4010 4011 4012 5000 5001 5002 5003 5004 5005 5007 5008
5009 5010 5011 5012 5013 5014 5015 5017 5018 5019 5020 5021 5022 5023 5024 5025 5026 6000 6001 6002 6003 6004 6005
6006 6007 6008 6009 6010 6011 6012 6013 6014 6015 6016 6017 6018 6019 6020 6021 6022 6024 6025 6026 6027 6028 6029
6032 6033 6034 6035 6036 7000 7001 7002 7003 7004 7005 7006 7008 7009 7010 7011 7012 7013 7015 7016 7021 7022 7023
7024 7026 7030 7031 7032 7033 7034 7035 7036 7037 7038 7039 7040 7042 7043 7044 7045 7046 7047 7048 8000 8001 8002
8003 8004 8007 8008 8011 8012 8014 8015 8016 8017 8019 8022 8023 8024 8025 8028 8029 9001 9002 9003 9004 9005 9006
9007 9010 9011 9016 9017 9018 9022 9023""".split()]


def c_string(s):
    return '"' + "".join(ch if 32 <= ord(ch) < 127 and ch not in '"\\' else "".join("\\%03o" % b for b in ch.encode("utf-8")) for ch in s) + '"'


def main():
    german = {}
    for item in GERMAN.replace("\n", "").split(";"):
        nr, name = item.strip().split(" ", 1)
        german[int(nr)] = name
    rows = {}
    with open(CSV, newline="", encoding="utf-8") as f:
        for r in csv.DictReader(f):
            rows[int(r["nr"])] = r
    assert len(NUMBERS) == 210 and sorted(NUMBERS) == NUMBERS
    lines = []
    for nr in NUMBERS:
        if nr in FIXED:
            de, nl, fr, en, t1, t2, cmyk = FIXED[nr]
        else:
            r = rows[nr]
            en = r["name_en"]
            de, nl, fr = german[nr], en, en
            t1 = t2 = (int(r["r"]), int(r["g"]), int(r["b"]))
            cmyk = (int(r["c"]), int(r["m"]), int(r["y"]), int(r["k"]))
        fields = [str(nr), c_string(de), c_string(nl), c_string(fr), c_string(en)]
        fields += [str(v) for v in t1 + t2 + cmyk]
        lines.append("    {" + ", ".join(fields) + "},")
    with open(OUT, "w", encoding="utf-8") as out:
        out.write("// Generated by tools/gen_ral_table.py; do not edit.\n")
        out.write("// nr, German, Dutch, French, English (UTF-8), r1 g1 b1, r2 g2 b2, c m y k.\n")
        out.write("#pragma once\n\n")
        out.write("inline constexpr tRalRow kRalRows[210] = {\n")
        out.write("\n".join(lines) + "\n};\n")


if __name__ == "__main__":
    main()
