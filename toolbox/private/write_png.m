function write_png(handle, file)
% Writes the figure to the PNG file FILE at 100 dots per inch (its size
% in pixels), creating the folder if needed.
folder = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
end
if exist('OCTAVE_VERSION', 'builtin')
    print(handle, file, '-dpngcairo', '-r100');
else
    print(handle, file, '-dpng', '-r100');
end
end
