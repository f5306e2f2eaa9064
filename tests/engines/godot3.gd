# Loads each font named after "--" on the command line with Godot 3's BitmapFont.create_from_fnt
# and prints one JSON document per font, one per line: the call's error code, the glyphs and
# kerning pairs the font holds, and whether each page image loads with Image.load (the headless
# build gives dummy textures, so the page is checked as a build with a renderer would load it).
extends SceneTree

func page_report(font_path, fnt_text):
	# The page lines as Godot reads them: the file after the descriptor's folder.
	var pages = []
	for line in fnt_text.split("\n"):
		var keys = line.strip_edges().split(" ")
		if keys.size() == 0 or keys[0] != "page":
			continue
		var id = 0
		var file = ""
		for key in keys:
			var pair = key.split("=", true, 1)
			if pair.size() == 2:
				if pair[0] == "id":
					id = pair[1].to_int()
				elif pair[0] == "file":
					file = pair[1].replace("\"", "")
		var image = Image.new()
		var loaded = image.load(font_path.get_base_dir().plus_file(file))
		pages.append({"id": id, "file": file, "imageLoads": loaded == OK})
	return pages

func font_report(path):
	var font = BitmapFont.new()
	var error = font.create_from_fnt(path)
	var report = {"engine": "godot3", "font": path, "error": error}
	if error != OK:
		report["status"] = "refused"
		return report
	report["status"] = "loaded"
	# The font's chars: per glyph its code, page, x, y, width, height, xoffset, yoffset and
	# advance; its kernings: first, second and the amount (stored negated: Godot subtracts it).
	var glyphs = []
	var chars = font.get("chars")
	var index = 0
	while index + 8 < chars.size():
		glyphs.append({"id": chars[index], "page": chars[index + 1], "x": chars[index + 2],
			"y": chars[index + 3], "width": chars[index + 4], "height": chars[index + 5],
			"xoffset": chars[index + 6], "yoffset": chars[index + 7],
			"xadvance": chars[index + 8]})
		index += 9
	report["glyphs"] = glyphs
	var kernings = []
	var pairs = font.get("kernings")
	index = 0
	while index + 2 < pairs.size():
		kernings.append({"first": pairs[index], "second": pairs[index + 1],
			"amount": -pairs[index + 2]})
		index += 3
	report["kernings"] = kernings
	report["textureCount"] = font.get_texture_count()
	report["height"] = font.get_height()
	report["ascent"] = font.get_ascent()
	var file = File.new()
	if file.open(path, File.READ) == OK:
		report["pages"] = page_report(path, file.get_as_text())
		file.close()
	return report

func _init():
	var args = OS.get_cmdline_args()
	var fonts = []
	var after = false
	for arg in args:
		if after:
			fonts.append(arg)
		elif arg == "--":
			after = true
	for path in fonts:
		print(to_json(font_report(path)))
	quit()
